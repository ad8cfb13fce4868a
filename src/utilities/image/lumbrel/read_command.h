// The read commands, written once over the format. Everything here has
// internal linkage, so each command's source file has its own read_hdr.
#pragma once

#include <sys/stat.h>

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

// Progress marks go to the buffered standard output, unflushed.
void print_note(const char* note) {
  if (*note) std::fputs(note, stdout);
}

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

// False when a size of the read does not fit an int.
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
  for (const long long size : {band, zw, zh, x + zw, y + zh, nb})
    if (size > INT_MAX) return false;
  plan = {static_cast<int>(zw), static_cast<int>(zh), static_cast<int>(lpb), static_cast<int>(nb)};
  return true;
}

// False when fp is a regular file that holds fewer samples after the header
// than the image needs. Told before the photo is sized, so that a few bytes
// that claim a huge image make Tk allocate nothing; a stream is read block
// by block, and what came before a short block stays in the photo.
template <class Format>
bool holds_samples(std::FILE* fp, int width, int height) {
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const off_t at = ftello(fp);
  const long long row_bytes = static_cast<long long>(width) * Format::bytes_per_pixel();
  return at < 0 || (st.st_size - at) / row_bytes >= height;
}

template <class Format>
Tk_PhotoImageBlock sample_block(unsigned char* samples, int width) {
  Tk_PhotoImageBlock blk;
  blk.pixelPtr = samples;
  blk.width = width;
  blk.height = 0;
  blk.pixelSize = Format::bytes_per_pixel();
  blk.pitch = width * Format::bytes_per_pixel();
  for (int i = 0; i < 4; ++i) blk.offset[i] = Format::offset(i);
  return blk;
}

// Reads the samples after the header into the photo, block by block. The
// result already holds the comment text, which stays in front of a message.
template <class Format>
int read_samples(const Host& host, Tcl_Interp* interp, std::FILE* fp, Tk_PhotoHandle pp,
                 const char* file, int width, int height, int x, int y, const ReadOptions& o) {
  const TclStubs& tcl = host.tcl;
  ReadPlan plan;
  if (!plan_read<Format>(width, height, x, y, o, plan)) {
    append_result(tcl, interp, file, ": image too large");
    return TCL_ERROR;
  }
  if (!holds_samples<Format>(fp, width, height)) {
    append_result(tcl, interp, file, ": too short or read error");
    return TCL_ERROR;
  }
  KeptResult comments(tcl, interp);
  if (host.tk.tk_PhotoSetSize(interp, pp, x + plan.zw, y + plan.zh) != TCL_OK) {
    comments.put_back_before_message();
    return TCL_ERROR;
  }
  Memory<unsigned char> samples(static_cast<unsigned char*>(std::malloc(plan.block_bytes)));
  if (!samples) {
    append_result(tcl, interp, file, ": could not allocate memory");
    return TCL_ERROR;
  }
  Tk_PhotoImageBlock blk = sample_block<Format>(samples.get(), width);
  const bool plain = o.zoom_x == 1 && o.zoom_y == 1 && o.dec_x == 1 && o.dec_y == 1;
  const int row_bytes = blk.pitch;
  int lpb = plan.lines_per_block;
  for (int l = 0; l < height; l += lpb) {
    if (l + lpb > height) lpb = height - l;
    const int hpb = static_cast<int>(ceil_div(lpb, o.dec_y)) * o.zoom_y;
    const std::size_t nb = static_cast<std::size_t>(lpb) * row_bytes;
    if (std::fread(samples.get(), 1, nb, fp) != nb) {
      append_result(tcl, interp, file, ": too short or read error");
      return TCL_ERROR;
    }
    blk.height = lpb;
    int put;
    if (plain) {
      print_note(Format::plain_block_mark());
      put = host.tk.tk_PhotoPutBlock(interp, pp, &blk, x, y, width, lpb, TK_PHOTO_COMPOSITE_SET);
    } else {
      print_note(Format::zoomed_block_mark());
      put = host.tk.tk_PhotoPutZoomedBlock(interp, pp, &blk, x, y, plan.zw, hpb, o.zoom_x, o.zoom_y,
                                           o.dec_x, o.dec_y, TK_PHOTO_COMPOSITE_SET);
    }
    if (put != TCL_OK) {
      comments.put_back_before_message();
      return TCL_ERROR;
    }
    y += hpb;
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
  const Stream fp(std::fopen(file, "rb"));
  if (!fp) {
    append_result(tcl, interp, tcl.tcl_PosixError(interp));
    return TCL_ERROR;
  }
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
    print_note(Format::empty_image_note());
    return TCL_OK;
  }
  // The assignments ran the array's traces, which may have deleted the
  // photo or put another one in its place.
  pp = find_photo(host, interp, photo);
  if (!pp) {
    append_result(tcl, interp, argv[0], ": photo window ", photo, " not found");
    return TCL_ERROR;
  }
  if (read_samples<Format>(host, interp, fp.get(), pp, file, width, height, x, y, o) != TCL_OK)
    return TCL_ERROR;
  print_note(Format::read_done_note());
  return TCL_OK;
}

}  // namespace
}  // namespace lumbrel
