// The read commands, written once over the format. Everything here has
// internal linkage, so each command's source file has its own read_hdr.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "decimal.h"
#include "header_line.h"
#include "host_tcl.h"
#include "lumbrel.h"
#include "owned.h"
#include "photo.h"
#include "pxm_format.h"
#include "system_name.h"
#include "tcl_result.h"

namespace lumbrel {
namespace {

// Rows are read in blocks of at most this many file pixels.
constexpr int kBlockPixels = 65536;

enum class Header { good, unsuitable, comments_too_long };

// Reads the magic, size and maximum-value lines; good when they make a good
// raw header of the format (a maximum value of 255, sizes that fit an int),
// with the stream left at the first sample. Comments go to cmts and aa; the
// three lines and all before them share one budget.
template <class Format>
Header read_hdr(std::FILE* fp, int* wp, int* hp, Tcl_Interp* cmts, Tcl_Interp* interp,
                const char* aa) {
  char line[256];
  HeaderBudget budget;
  Header failure = Header::unsuitable;
  const auto next_line = [&] {
    const HeaderLine got = read_header_line(line, sizeof line, fp, cmts, interp, aa, budget);
    if (got == HeaderLine::comments_too_long) failure = Header::comments_too_long;
    return got == HeaderLine::line;
  };
  if (!next_line() || std::memcmp(line, Format::magic(), 4) != 0) return failure;
  if (!next_line()) return failure;
  std::string_view size_line(line);
  if (!scan_int(size_line, *wp) || !scan_int(size_line, *hp)) return Header::unsuitable;
  if (!next_line()) return failure;
  std::string_view max_line(line);
  int pmax = 0;
  return scan_int(max_line, pmax) && pmax == 255 ? Header::good : Header::unsuitable;
}

// The progress marks of one read, on C's buffered standard output. What a
// read wrote is flushed when the read ends, however it ends, so that the
// marks reach the output in order with the host's own and none stay behind
// in C's buffer, to land in whatever file takes descriptor 1 later.
class Marks {
 public:
  Marks() = default;
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;
  ~Marks() {
    if (written_) std::fflush(stdout);
  }
  void print(const char* mark) {
    if (!*mark) return;
    std::fputs(mark, stdout);
    written_ = true;
  }

 private:
  bool written_ = false;
};

bool is_option(const char* word, std::string_view option) {
  const std::string_view w(word);
  return w.size() <= option.size() && option.starts_with(w);
}

struct ReadOptions {
  int zoom_x = 1, zoom_y = 1;
  int dec_x = 1, dec_y = 1;
  const char* avar = nullptr;
  int first_positional = 1;
};

// Reads two positive factors from words[0] and words[1]; Tcl's message, or
// the given one, is left in the result when they are not.
bool read_factors(const TclStubs& tcl, Tcl_Interp* interp, const char* const* words, int& fx,
                  int& fy, const char* not_positive) {
  if (tcl.tcl_GetInt(interp, words[0], &fx) != TCL_OK ||
      tcl.tcl_GetInt(interp, words[1], &fy) != TCL_OK)
    return false;
  if (fx <= 0 || fy <= 0) {
    append_result(tcl, interp, not_positive);
    return false;
  }
  return true;
}

// Options stand before the photo name and are known by any prefix of two or
// more characters; the loop stops at the first word that is none.
bool parse_read_options(const TclStubs& tcl, Tcl_Interp* interp, int argc, const char* argv[],
                        ReadOptions& o) {
  int& i = o.first_positional;
  while (argc >= i + 3 && argv[i][0] == '-' && argv[i][1] != '\0') {
    if (is_option(argv[i], "-zoom")) {
      if (!read_factors(tcl, interp, argv + i + 1, o.zoom_x, o.zoom_y,
                        "zoom factors must be positive"))
        return false;
      i += 3;
    } else if (is_option(argv[i], "-decimate")) {
      if (!read_factors(tcl, interp, argv + i + 1, o.dec_x, o.dec_y,
                        "decimate factors must be positive"))
        return false;
      i += 3;
    } else if (is_option(argv[i], "-update")) {
      o.avar = argv[i + 1];
      i += 2;
    } else {
      break;
    }
  }
  return true;
}

// Sizes of one read, all of which fit an int once planned.
struct ReadPlan {
  int zw, zh;           // the image as placed in the photo
  int lines_per_block;  // file rows per block
  int block_bytes;      // the sample buffer
};

constexpr long long ceil_div(long long a, long long b) { return (a + b - 1) / b; }

// False when a size of the read does not fit an int, or the photo would
// hold more than Tk can address.
template <class Format>
bool plan_read(int width, int height, int x, int y, const ReadOptions& o, ReadPlan& plan) {
  const long long band = static_cast<long long>(width) * o.dec_y;
  const long long zw = ceil_div(width, o.dec_x) * o.zoom_x;
  const long long zh = ceil_div(height, o.dec_y) * o.zoom_y;
  // Whole dec_y periods of at most kBlockPixels pixels, or one period when a
  // period is larger; never more rows than the image has.
  long long lpb = band <= INT_MAX ? kBlockPixels / band * o.dec_y : 0;
  if (lpb <= 0) lpb = o.dec_y;
  if (lpb > height) lpb = height;
  const long long nb = lpb * width * Format::bytes_per_pixel();
  if (!photo_fits(x + zw, y + zh) || band > INT_MAX || nb > INT_MAX) return false;
  plan = {static_cast<int>(zw), static_cast<int>(zh), static_cast<int>(lpb), static_cast<int>(nb)};
  return true;
}

// The size of a block device, which it tells by a seek to its end; the
// descriptor is left where it was, under the stream's buffer. -1 when it
// cannot tell.
off_t device_size(int fd) {
  const off_t kept = lseek(fd, 0, SEEK_CUR);
  if (kept < 0) return -1;
  const off_t end = lseek(fd, 0, SEEK_END);
  return lseek(fd, kept, SEEK_SET) == kept ? end : -1;
}

// The bytes that fp holds from where it stands, or -1 for a stream, whose
// bytes are known only once they arrive: a pipe, FIFO, terminal or socket,
// and a file that reports no size, as the files under /proc do.
long long bytes_left(std::FILE* fp) {
  const int fd = fileno(fp);
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  off_t size = -1;
  if (S_ISREG(st.st_mode) && st.st_size > 0)
    size = st.st_size;
  else if (S_ISBLK(st.st_mode))
    size = device_size(fd);
  const off_t at = ftello(fp);
  if (size < 0 || at < 0) return -1;
  return size > at ? size - at : 0;
}

// A pipe holds 64 KiB unless asked for more, so its writer and the read
// take turns every few rows; with 1 MiB, the most that any process may ask
// for by default, the writer runs ahead while the read hands its blocks to
// Tk, and a pipe's bytes arrive about three times as fast. Other streams
// refuse the request, which changes nothing.
void widen_pipe(std::FILE* fp) {
#ifdef F_SETPIPE_SZ
  fcntl(fileno(fp), F_SETPIPE_SZ, 1 << 20);
#endif
}

// The sample buffer of one read. For a file that holds the samples it is a
// block's size from the start. For a stream it starts at a usual block's
// size and grows, at least doubling, only as samples arrive that it must
// hold, so that it is never much larger than what arrived and a header's
// claim alone allocates nothing large; glibc moves the pages of a large
// block that grows rather than copying them.
class SampleBuffer {
 public:
  SampleBuffer(std::size_t first_bytes, std::size_t most_bytes)
      : bytes_(static_cast<unsigned char*>(std::malloc(first_bytes))),
        capacity_(first_bytes),
        most_bytes_(most_bytes) {}
  explicit operator bool() const { return bytes_ != nullptr; }
  unsigned char* get() const { return bytes_.get(); }

  // Reads nb bytes into the buffer from byte at on; false when fewer arrive
  // or the buffer cannot grow, with no_memory set then.
  bool fill(std::FILE* fp, std::size_t at, std::size_t nb, bool& no_memory) {
    const std::size_t end = at + nb;
    std::size_t got = at;
    for (;;) {
      const std::size_t want = std::min(end, capacity_) - got;
      if (std::fread(bytes_.get() + got, 1, want, fp) != want) return false;
      got += want;
      if (got == end) return true;
      if (!resize(std::min(most_bytes_, 2 * capacity_))) {
        no_memory = true;
        return false;
      }
    }
  }

 private:
  bool resize(std::size_t bytes) {
    auto* moved = static_cast<unsigned char*>(std::realloc(bytes_.get(), bytes));
    if (!moved) return false;
    static_cast<void>(bytes_.release());
    bytes_.reset(moved);
    capacity_ = bytes;
    return true;
  }

  Memory<unsigned char> bytes_;
  std::size_t capacity_;
  std::size_t most_bytes_;
};

// The photo's height once the rows placed reach bottom, for a stream that
// ended before its photo was sized: the photo grows, at least doubling, so
// that Tk's copying of the pixels stays linear and Tk holds not much more
// than the rows that arrived, and never past the image's full height.
constexpr int grown_height(int now, int bottom, int full) {
  if (bottom <= now) return now;
  return static_cast<int>(std::min<long long>(full, std::max<long long>(bottom, 2LL * now)));
}

template <class Format>
Tk_PhotoImageBlock sample_block(int width) {
  Tk_PhotoImageBlock blk;
  blk.pixelPtr = nullptr;
  blk.width = width;
  blk.height = 0;
  blk.pixelSize = Format::bytes_per_pixel();
  blk.pitch = width * Format::bytes_per_pixel();
  for (int i = 0; i < 4; ++i) blk.offset[i] = Format::offset(i);
  return blk;
}

// Reads the samples after the header into the photo, block by block. The
// result already holds the comment text, which stays in front of a message.
// A file that holds the samples sizes the photo before the first block. A
// stream holds its first blocks until they reach half the photo's height:
// from there the header's claim is at most twice what arrived, so the photo
// is sized once, as for a file, rather than grown in steps that Tk pays for
// with a copy of the photo each. A stream that falls short before that
// point places the blocks that arrived in a photo grown only as far as they
// reach, so that it holds only those rows, and nothing changes when none
// arrived.
template <class Format>
int read_samples(const Host& host, Tcl_Interp* interp, std::FILE* fp, Tk_PhotoHandle pp,
                 const char* file, int width, int height, int x, int y, const ReadOptions& o,
                 Marks& marks) {
  const TclStubs& tcl = host.tcl;
  ReadPlan plan;
  if (!plan_read<Format>(width, height, x, y, o, plan)) {
    append_result(tcl, interp, file, ": image too large");
    return TCL_ERROR;
  }
  const long long left = bytes_left(fp);
  const bool stream = left < 0;
  if (stream) widen_pipe(fp);
  const long long row_bytes = static_cast<long long>(width) * Format::bytes_per_pixel();
  // Told before the photo is sized, so that a few bytes that claim a huge
  // image make Tk allocate nothing.
  if (!stream && left / row_bytes < height) {
    append_result(tcl, interp, file, ": too short or read error");
    return TCL_ERROR;
  }
  const int photo_width = x + plan.zw, full_height = y + plan.zh;
  // Rows of the photo left of the image stay as they were, as a read from a
  // file that sizes the photo at once leaves them.
  int kept_height = 0;
  if (stream && x > 0) {
    int kept_width;
    host.tk.tk_PhotoGetSize(pp, &kept_width, &kept_height);
    kept_height = std::min(kept_height, full_height);
  }
  KeptResult comments(tcl, interp);
  int photo_height = stream ? 0 : full_height;
  if (!stream && host.tk.tk_PhotoSetSize(interp, pp, photo_width, full_height) != TCL_OK) {
    comments.put_back_before_message();
    return TCL_ERROR;
  }
  const auto block_bytes = static_cast<std::size_t>(plan.block_bytes);
  const std::size_t usual_block = std::size_t{kBlockPixels} * Format::bytes_per_pixel();
  SampleBuffer samples(stream ? std::min(block_bytes, usual_block) : block_bytes,
                       stream ? static_cast<std::size_t>(row_bytes) * height : block_bytes);
  if (!samples) {
    append_result(tcl, interp, file, ": could not allocate memory");
    return TCL_ERROR;
  }
  Tk_PhotoImageBlock blk = sample_block<Format>(width);
  const bool plain = o.zoom_x == 1 && o.zoom_y == 1 && o.dec_x == 1 && o.dec_y == 1;
  const auto photo_rows = [&](int rows) {
    return static_cast<int>(ceil_div(rows, o.dec_y)) * o.zoom_y;
  };
  // Puts rows of samples into the photo from at_y on, growing the photo
  // first when they reach below it.
  const auto place = [&](unsigned char* from, int rows, int& at_y) {
    const int hpb = photo_rows(rows);
    const int grown = grown_height(std::max(photo_height, kept_height), at_y + hpb, full_height);
    if (grown != photo_height) {
      if (host.tk.tk_PhotoSetSize(interp, pp, photo_width, grown) != TCL_OK) return false;
      photo_height = grown;
    }
    blk.pixelPtr = from;
    blk.height = rows;
    int put;
    if (plain) {
      marks.print(Format::plain_block_mark());
      put =
          host.tk.tk_PhotoPutBlock(interp, pp, &blk, x, at_y, width, rows, TK_PHOTO_COMPOSITE_SET);
    } else {
      marks.print(Format::zoomed_block_mark());
      put = host.tk.tk_PhotoPutZoomedBlock(interp, pp, &blk, x, at_y, plan.zw, hpb, o.zoom_x,
                                           o.zoom_y, o.dec_x, o.dec_y, TK_PHOTO_COMPOSITE_SET);
    }
    if (put != TCL_OK) return false;
    at_y += hpb;
    return true;
  };
  // A stream's samples read and not yet placed lie in the buffer from
  // held_from to held_end, whole blocks but perhaps the last, and go to the
  // photo from held_y on; y is where the next block read goes.
  std::size_t held_from = 0, held_end = 0;
  int held_y = y;
  const auto place_held_block = [&] {
    const std::size_t nb = std::min(block_bytes, held_end - held_from);
    if (!place(samples.get() + held_from, static_cast<int>(nb / blk.pitch), held_y)) return false;
    held_from += nb;
    return true;
  };
  const auto place_all_held = [&] {
    while (held_from < held_end)
      if (!place_held_block()) return false;
    return true;
  };
  int lpb = plan.lines_per_block;
  for (int l = 0; l < height; l += lpb) {
    if (l + lpb > height) lpb = height - l;
    const std::size_t nb = static_cast<std::size_t>(lpb) * blk.pitch;
    const bool holding = photo_height != full_height;
    // Once the photo is sized, each block read takes the place of a held
    // block that goes to Tk first, so that the stream's writer refills the
    // pipe while Tk takes the held rows.
    std::size_t at = holding ? held_end : 0;
    if (!holding && held_from < held_end) {
      at = held_from;
      if (!place_held_block()) {
        comments.put_back_before_message();
        return TCL_ERROR;
      }
    }
    bool no_memory = false;
    if (!samples.fill(fp, at, nb, no_memory)) {
      if (!place_all_held()) {
        comments.put_back_before_message();
        return TCL_ERROR;
      }
      // The rows placed stay, in a photo no higher than they are.
      if (stream && photo_height > y) {
        host.tk.tk_PhotoSetSize(interp, pp, photo_width, y);
        comments.put_back();
      }
      append_result(tcl, interp, file,
                    no_memory ? ": could not allocate memory" : ": too short or read error");
      return TCL_ERROR;
    }
    if (!holding) {
      if (!place(samples.get() + at, lpb, y)) {
        comments.put_back_before_message();
        return TCL_ERROR;
      }
      continue;
    }
    held_end += nb;
    y += photo_rows(lpb);
    if (2LL * y < full_height) continue;
    if (host.tk.tk_PhotoSetSize(interp, pp, photo_width, full_height) != TCL_OK) {
      comments.put_back_before_message();
      return TCL_ERROR;
    }
    photo_height = full_height;
  }
  if (!place_all_held()) {
    comments.put_back_before_message();
    return TCL_ERROR;
  }
  return TCL_OK;
}

template <class Format>
int read_command(const Host& host, Tcl_Interp* interp, int argc, const char* argv[]) {
  const TclStubs& tcl = host.tcl;
  ReadOptions o;
  if (!parse_read_options(tcl, interp, argc, argv, o)) return TCL_ERROR;
  const int i = o.first_positional;
  if ((argc != i + 2 && argc != i + 4) || argv[i][0] == '-') {
    append_result(tcl, interp, "usage: ", argv[0], " ?-zoom x y?",
                  " ?-decimate x y? ?-update avar? ", Format::read_usage_tail());
    return TCL_ERROR;
  }
  const char* photo = argv[i];
  Tk_PhotoHandle pp = find_photo(host, interp, photo);
  if (!pp) {
    append_result(tcl, interp, argv[0], ": photo window ", photo, " not found");
    return TCL_ERROR;
  }
  int x = 0, y = 0;
  if (argc == i + 4) {
    if (tcl.tcl_GetInt(interp, argv[i + 2], &x) != TCL_OK ||
        tcl.tcl_GetInt(interp, argv[i + 3], &y) != TCL_OK)
      return TCL_ERROR;
    // Tk does not check where a block goes: a negative offset would write
    // outside the photo's pixels.
    if (x < 0 || y < 0) {
      append_result(tcl, interp, "offsets must be non-negative");
      return TCL_ERROR;
    }
  }
  const char* file = argv[i + 1];
  const Stream fp(SystemName(tcl, file).open("rb"));
  if (!fp) {
    append_result(tcl, interp, tcl.tcl_PosixError(interp));
    return TCL_ERROR;
  }
  Marks marks;
  int width = 0, height = 0;
  switch (read_hdr<Format>(fp.get(), &width, &height, interp, interp, o.avar)) {
    case Header::good:
      break;
    case Header::unsuitable:
      append_result(tcl, interp, file, Format::not_suitable());
      return TCL_ERROR;
    case Header::comments_too_long:
      // The text gathered so far would only bury the message.
      tcl.tcl_ResetResult(interp);
      append_result(tcl, interp, file, ": header comments too long");
      return TCL_ERROR;
  }
  if (width <= 0 || height <= 0) {
    marks.print(Format::empty_image_note());
    return TCL_OK;
  }
  // The assignments ran the array's traces, which may have deleted the
  // photo or put another one in its place.
  pp = find_photo(host, interp, photo);
  if (!pp) {
    append_result(tcl, interp, argv[0], ": photo window ", photo, " not found");
    return TCL_ERROR;
  }
  if (read_samples<Format>(host, interp, fp.get(), pp, file, width, height, x, y, o, marks) !=
      TCL_OK)
    return TCL_ERROR;
  marks.print(Format::read_done_note());
  return TCL_OK;
}

}  // namespace
}  // namespace lumbrel
