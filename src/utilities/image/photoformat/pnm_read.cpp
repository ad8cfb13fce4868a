// Reading Netpbm images into a photo: the header first, checked whole
// before the photo is touched, then the raster converted to Tk's layout,
// red, green, blue and alpha, in blocks of bounded size.
#include "pnm_read.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "format_options.h"
#include "header_rules.h"
#include "input.h"
#include "owned.h"
#include "photo.h"
#include "pnm_header.h"

namespace lumbrel::photoformat {
namespace {

// Bytes read from a channel at a time. A match, which Tk 8.6 runs first on
// every file that a script reads without -format, reads less.
constexpr std::size_t kInputBytes = 64 * 1024;
constexpr std::size_t kMatchInputBytes = 4 * 1024;
// Rows of 8-bit samples go to Tk as they lie in the file, as many at a
// time as fit this.
constexpr std::size_t kDirectBytes = 256 * 1024;
// Pixels converted for Tk at a time, four bytes each.
constexpr int kBlockPixels = 64 * 1024;

// The least number of raster bytes that an image of the header can have.
long long least_raster_bytes(const Header& h) {
  const long long pixels = static_cast<long long>(h.width) * h.height;
  switch (h.magic) {
    case 1:
      return pixels;  // one digit a pixel, with no space between them
    case 2:
    case 3:
      return pixels * h.depth * 2 - 1;  // one digit and one space a sample
    case 4:
      return (h.width + 7LL) / 8 * h.height;
    default:
      return pixels * h.depth * h.sample_bytes();
  }
}

// The checks that a match and a read share: a header that parses, an
// image a photo can hold and, where the input can tell, the bytes for its
// raster.
template <class Sink>
Fault read_and_check_header(const TclStubs& tcl, Input& in, Sink& sink, Header& h) {
  if (const Fault f = HeaderReader<Sink>(tcl, in, sink).read(h); f != Fault::none) return f;
  if (!photo_fits(h.width, h.height)) return Fault::too_large;
  const long long remaining = in.remaining();
  if (remaining >= 0 && remaining < least_raster_bytes(h)) return Fault::too_short;
  return Fault::none;
}

// A match keeps no comment, but counts assignments as a read does, so
// that the two agree on what is too much.
struct CountingSink {
  HeaderBudget budget;
  bool comment(std::string_view line) {
    return !split_comment(line).is_assignment() || budget.take_assignment();
  }
};

// A read's comments: the text of every line, as the read commands return
// it, for the result; and, given metadata, the free lines under "comment"
// and each assignment as a key of its own. A line named "comment" is free
// text, so that the key holds what its name says.
class CommentSink {
 public:
  // Tk hands over a dict of its own, unshared, which alone may be changed.
  CommentSink(const TclStubs& tcl, Tcl_Obj* metadata)
      : tcl_(tcl), metadata_(metadata && metadata->refCount <= 1 ? metadata : nullptr), text_(tcl, tcl.tcl_NewObj()),
        free_(tcl, tcl.tcl_NewObj()) {}

  bool comment(std::string_view line) {
    const CommentLine c = split_comment(line);
    if (c.is_assignment() && !budget_.take_assignment()) return false;
    append_header_text(tcl_, text_.get(), c.text);
    tcl_.tcl_AppendToObj(text_.get(), "\n", 1);
    if (!metadata_) return true;
    if (c.is_assignment() && c.name != "comment") {
      tcl_.tcl_DictObjPut(nullptr, metadata_, header_text(tcl_, c.name),
                          header_text(tcl_, c.value));
      return true;
    }
    if (free_lines_++ > 0) tcl_.tcl_AppendToObj(free_.get(), "\n", 1);
    append_header_text(tcl_, free_.get(), c.text);
    return true;
  }

  // The comments where a read that succeeds leaves them.
  void deliver(Tcl_Interp* interp) {
    if (metadata_ && free_lines_ > 0)
      tcl_.tcl_DictObjPut(nullptr, metadata_, tcl_.tcl_NewStringObj("comment", -1), free_.get());
    tcl_.tcl_SetObjResult(interp, text_.get());
  }

 private:
  const TclStubs& tcl_;
  Tcl_Obj* metadata_;
  Held text_, free_;
  HeaderBudget budget_;
  int free_lines_ = 0;
};

// Takes pixels in the order of the file and puts those of the region into
// the photo, in blocks of at most kBlockPixels: whole rows of the region
// when one fits, else pieces of a row.
class PhotoSink {
 public:
  // A run of pixels within one row: out receives them in Tk's layout, or
  // is null when they lie outside the region and are only to be passed.
  struct Run {
    unsigned char* out;
    int count;
  };

  PhotoSink(const Host& host, Tcl_Interp* interp, Tk_PhotoHandle photo, const Region& r,
            int file_width, bool alpha, unsigned char* pixels)
      : host_(host), interp_(interp), photo_(photo), r_(r), file_width_(file_width),
        alpha_(alpha), pixels_(pixels) {
    if (r_.width <= kBlockPixels) {
      piece_width_ = r_.width;
      rows_per_block_ = kBlockPixels / r_.width;
    } else {
      piece_width_ = kBlockPixels;
      rows_per_block_ = 1;
    }
  }

  bool done() const { return row_ >= r_.src_y + r_.height; }
  bool at_row_start() const { return col_ == 0; }

  Run next() const {
    const bool row_wanted = row_ >= r_.src_y;
    if (!row_wanted || col_ >= r_.src_x + r_.width) return {nullptr, file_width_ - col_};
    if (col_ < r_.src_x) return {nullptr, r_.src_x - col_};
    const int in_region = col_ - r_.src_x;
    const int in_piece = in_region - piece_x_;
    const int piece_end = std::min(piece_width_, r_.width - piece_x_);
    unsigned char* out =
        pixels_ + (static_cast<std::size_t>(block_row_) * piece_width_ + in_piece) * 4;
    return {out, piece_end - in_piece};
  }

  // Moves past count pixels of the run that next() gave; puts a block when
  // one is complete.
  int advance(int count) {
    const bool kept = row_ >= r_.src_y && col_ >= r_.src_x && col_ < r_.src_x + r_.width;
    col_ += count;
    if (kept && col_ - r_.src_x - piece_x_ >= std::min(piece_width_, r_.width - piece_x_)) {
      if (piece_width_ < r_.width) {
        if (put(std::min(piece_width_, r_.width - piece_x_), 1) != TCL_OK) return TCL_ERROR;
        piece_x_ += piece_width_;
        if (piece_x_ >= r_.width) piece_x_ = 0;
      } else if (++block_row_ == rows_per_block_ || row_ + 1 == r_.src_y + r_.height) {
        if (put(r_.width, block_row_) != TCL_OK) return TCL_ERROR;
      }
    }
    if (col_ == file_width_) {
      col_ = 0;
      ++row_;
    }
    return TCL_OK;
  }

 private:
  int put(int width, int rows) {
    Tk_PhotoImageBlock block;
    block.pixelPtr = pixels_;
    block.width = width;
    block.height = rows;
    block.pixelSize = 4;
    block.pitch = piece_width_ * 4;
    for (int i = 0; i < 3; ++i) block.offset[i] = i;
    // Tk maps the transparency of a block with alpha row by row, which
    // costs more than all the rest of a read; an opaque image has none.
    block.offset[3] = alpha_ ? 3 : 4;
    const int x = r_.dest_x + piece_x_;
    const int y = r_.dest_y + (row_ - r_.src_y) - (rows - 1);
    block_row_ = 0;
    return host_.tk.tk_PhotoPutBlock(interp_, photo_, &block, x, y, width, rows,
                                     TK_PHOTO_COMPOSITE_SET);
  }

  const Host& host_;
  Tcl_Interp* interp_;
  Tk_PhotoHandle photo_;
  Region r_;
  int file_width_;
  bool alpha_;
  unsigned char* pixels_;
  int piece_width_ = 0, rows_per_block_ = 0;
  int row_ = 0, col_ = 0;
  int piece_x_ = 0;    // where in the region's row the block's piece starts
  int block_row_ = 0;  // rows of the block filled
};

// Tk's ppm scaling, value * 255 / maxval, for values up to maxval; a value
// above it is taken as the maximum.
constexpr unsigned char scale(unsigned value, unsigned maxval) {
  return static_cast<unsigned char>(value >= maxval ? 255 : value * 255 / maxval);
}

// A pixel's samples, scaled, into Tk's layout.
inline void store(unsigned char* out, const unsigned char* s, int depth, bool alpha) {
  const int colours = alpha ? depth - 1 : depth;
  out[0] = s[0];
  out[1] = colours == 3 ? s[1] : s[0];
  out[2] = colours == 3 ? s[2] : s[0];
  out[3] = alpha ? s[depth - 1] : 255;
}

// The raster of P5, P6 and P7: samples of one or two bytes, big-endian.
class RawRaster {
 public:
  explicit RawRaster(const Header& h)
      : depth_(h.depth), alpha_(h.alpha), wide_(h.sample_bytes() == 2), maxval_(h.maxval),
        pixel_bytes_(h.depth * h.sample_bytes()) {
    for (unsigned v = 0; v < 256; ++v) table_[v] = scale(v, static_cast<unsigned>(h.maxval));
  }

  Fault convert(Input& in, unsigned char* out, int count) {
    const std::size_t bytes = static_cast<std::size_t>(pixel_bytes_);
    while (count > 0) {
      if (!in.ensure(bytes)) return Fault::too_short;
      const int n = std::min(count, static_cast<int>(in.available() / bytes));
      if (out) {
        convert_pixels(in.data(), out, n);
        out += static_cast<std::size_t>(n) * 4;
      }
      in.consume(static_cast<std::size_t>(n) * bytes);
      count -= n;
    }
    return Fault::none;
  }

  void end_row() {}

 private:
  void convert_pixels(const unsigned char* in, unsigned char* out, int n) const {
    if (!wide_ && maxval_ == 255 && depth_ == 3 && !alpha_) {
      for (int i = 0; i < n; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      }
      return;
    }
    unsigned char s[4] = {};
    for (int i = 0; i < n; ++i, out += 4) {
      for (int k = 0; k < depth_; ++k) {
        if (wide_) {
          s[k] = scale(static_cast<unsigned>(in[0] << 8 | in[1]), static_cast<unsigned>(maxval_));
          in += 2;
        } else {
          s[k] = table_[*in++];
        }
      }
      store(out, s, depth_, alpha_);
    }
  }

  int depth_;
  bool alpha_, wide_;
  int maxval_;
  int pixel_bytes_;
  unsigned char table_[256];
};

// The raster of P4: a bit a pixel, 1 black, each row from a new byte.
class BitRaster {
 public:
  Fault convert(Input& in, unsigned char* out, int count) {
    for (int i = 0; i < count; ++i) {
      if (bits_left_ == 0) {
        const int c = in.get();
        if (c == EOF) return Fault::too_short;
        byte_ = static_cast<unsigned>(c);
        bits_left_ = 8;
      }
      --bits_left_;
      if (out) {
        const unsigned char level = (byte_ >> bits_left_ & 1u) ? 0 : 255;
        out[0] = out[1] = out[2] = level;
        out[3] = 255;
        out += 4;
      }
    }
    return Fault::none;
  }

  void end_row() { bits_left_ = 0; }

 private:
  unsigned byte_ = 0;
  int bits_left_ = 0;
};

// The rasters of P1, P2 and P3: decimal samples between white space and
// comments; in P1 each digit is a pixel, 1 black.
class PlainRaster {
 public:
  explicit PlainRaster(const Header& h)
      : bits_(h.magic == 1), depth_(h.depth), maxval_(static_cast<unsigned>(h.maxval)) {}

  Fault convert(Input& in, unsigned char* out, int count) {
    unsigned char s[3] = {};
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < depth_; ++k)
        if (const Fault f = sample(in, s[k]); f != Fault::none) return f;
      if (out) {
        store(out, s, depth_, false);
        out += 4;
      }
    }
    return Fault::none;
  }

  void end_row() {}

 private:
  static constexpr bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  static Fault skip_space_and_comments(Input& in) {
    for (int c = in.peek();; c = in.peek()) {
      if (is_space(c)) {
        in.consume(1);
      } else if (c == '#') {
        while (c != '\n' && c != EOF) c = in.get();
      } else {
        return c == EOF ? Fault::too_short : Fault::none;
      }
    }
  }

  Fault sample(Input& in, unsigned char& level) const {
    if (const Fault f = skip_space_and_comments(in); f != Fault::none) return f;
    int c = in.get();
    if (bits_) {
      if (c != '0' && c != '1') return Fault::bad_sample;
      level = c == '1' ? 0 : 255;
      return Fault::none;
    }
    if (c < '0' || c > '9') return Fault::bad_sample;
    unsigned value = 0;
    for (; c >= '0' && c <= '9'; c = in.get()) {
      value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 65536u);
      if (in.peek() < '0' || in.peek() > '9') break;
    }
    const int next = in.peek();
    if (next != EOF && next != '#' && !is_space(next)) return Fault::bad_sample;
    level = scale(value, maxval_);
    return Fault::none;
  }

  bool bits_;
  int depth_;
  unsigned maxval_;
};

// A plain raster's text is checked whole before the photo is touched, so
// that a fault in it leaves the photo as it was; the rows of the region
// are enough. Input that cannot go back, a stream, is read once.
Fault check_plain_raster(const Header& h, Input& in, const Region& r) {
  const long long raster_at = in.consumed();
  if (!in.can_rewind()) return Fault::none;
  PlainRaster raster(h);
  for (int row = 0; row < r.src_y + r.height; ++row)
    if (const Fault f = raster.convert(in, nullptr, h.width); f != Fault::none) return f;
  return in.rewind(raster_at) ? Fault::none : Fault::too_short;
}

template <class Raster>
Fault decode(Raster raster, Input& in, PhotoSink& sink, int& status) {
  while (!sink.done()) {
    const PhotoSink::Run run = sink.next();
    if (const Fault f = raster.convert(in, run.out, run.count); f != Fault::none) return f;
    if ((status = sink.advance(run.count)) != TCL_OK) return Fault::none;
    if (sink.at_row_start()) raster.end_row();
  }
  return Fault::none;
}

// Whether the raster's rows can go to Tk as they lie: samples of one byte
// that need no scaling, and rows that fit the buffer unless the bytes are
// all in memory already.
bool goes_as_it_lies(const Header& h, const Input& in) {
  if (h.plain() || h.bits() || h.maxval != 255) return false;
  return in.in_memory() || static_cast<std::size_t>(h.width) * h.depth <= kDirectBytes;
}

// A block over rows of file samples: grey, grey and alpha, red, green and
// blue, or those and alpha. An alpha offset outside the pixel tells Tk
// there is none.
Tk_PhotoImageBlock file_block(const Header& h, int width) {
  Tk_PhotoImageBlock b;
  b.pixelPtr = nullptr;
  b.width = width;
  b.height = 0;
  b.pixelSize = h.depth;
  b.pitch = h.width * h.depth;
  const bool colour = h.depth >= 3;
  for (int i = 0; i < 3; ++i) b.offset[i] = colour ? i : 0;
  b.offset[3] = h.alpha ? h.depth - 1 : h.depth;
  return b;
}

// Reads the region's rows into the photo as they lie: from memory in
// place, from a channel through a buffer of whole rows.
Fault read_as_it_lies(const Host& host, Tcl_Interp* interp, Input& in, const Header& h,
                      const Region& r, Tk_PhotoHandle photo, int& status) {
  const std::size_t row_bytes = static_cast<std::size_t>(h.width) * h.depth;
  if (!in.skip(static_cast<long long>(r.src_y) * static_cast<long long>(row_bytes)))
    return Fault::too_short;
  const int rows_per_block =
      static_cast<int>(std::clamp<std::size_t>(kDirectBytes / row_bytes, 1, r.height));
  Memory<unsigned char> buffer;
  if (!in.in_memory()) {
    buffer.reset(static_cast<unsigned char*>(std::malloc(rows_per_block * row_bytes)));
    if (!buffer) return Fault::no_memory;
  }
  Tk_PhotoImageBlock block = file_block(h, r.width);
  for (int row = 0; row < r.height; row += block.height) {
    block.height = std::min(rows_per_block, r.height - row);
    const std::size_t bytes = static_cast<std::size_t>(block.height) * row_bytes;
    const unsigned char* rows = buffer ? buffer.get() : in.take(bytes);
    if (buffer ? !in.read_into(buffer.get(), bytes) : !rows) return Fault::too_short;
    // Tk only reads a block, though its record holds a pointer to change.
    block.pixelPtr = const_cast<unsigned char*>(rows) + static_cast<std::size_t>(r.src_x) * h.depth;
    status = host.tk.tk_PhotoPutBlock(interp, photo, &block, r.dest_x, r.dest_y + row, r.width,
                                      block.height, TK_PHOTO_COMPOSITE_SET);
    if (status != TCL_OK) return Fault::none;
  }
  return Fault::none;
}

// The failure message of a read: what the input is, then what is wrong.
struct Naming {
  const char* file;  // null for a byte array
};

int fail(const TclStubs& tcl, Tcl_Interp* interp, const Naming& naming, Fault fault) {
  tcl.tcl_ResetResult(interp);
  if (naming.file)
    tcl.tcl_AppendResult(interp, "PNM file \"", naming.file, "\": ", message(fault),
                         static_cast<const char*>(nullptr));
  else
    tcl.tcl_AppendResult(interp, "PNM data: ", message(fault), static_cast<const char*>(nullptr));
  return TCL_ERROR;
}

bool readable_without_format(int magic) { return magic != 5 && magic != 6; }

// With tell, a match asked for by -format that fails says why there: Tk 9
// shows the message of a string match, where no other format matched.
int match(const Host& host, Input& in, Tcl_Obj* format, int* width, int* height,
          Tcl_Interp* tell) {
  CountingSink sink;
  Header h;
  if (const Fault f = read_and_check_header(host.tcl, in, sink, h); f != Fault::none) {
    if (tell && format) fail(host.tcl, tell, Naming{nullptr}, f);
    return 0;
  }
  if (!format && !readable_without_format(h.magic)) return 0;
  *width = h.width;
  *height = h.height;
  return 1;
}

int read(const Host& host, Tcl_Interp* interp, Input& in, const Naming& naming, Tcl_Obj* format,
         Tk_PhotoHandle photo, Region r, Tcl_Obj* metadata) {
  const TclStubs& tcl = host.tcl;
  FormatOptions options;
  if (!parse_format_options(tcl, interp, format, options)) return TCL_ERROR;
  CommentSink comments(tcl, metadata);
  Header h;
  if (const Fault f = read_and_check_header(tcl, in, comments, h); f != Fault::none)
    return fail(tcl, interp, naming, f);
  // As Tk's own formats do: the region ends where the image does.
  r.width = std::min(r.width, h.width - r.src_x);
  r.height = std::min(r.height, h.height - r.src_y);
  if (r.width <= 0 || r.height <= 0 || r.src_x < 0 || r.src_y < 0) {
    comments.deliver(interp);
    return TCL_OK;
  }
  if (!photo_fits(static_cast<long long>(r.dest_x) + r.width,
                  static_cast<long long>(r.dest_y) + r.height))
    return fail(tcl, interp, naming, Fault::too_large);
  if (h.plain())
    if (const Fault f = check_plain_raster(h, in, r); f != Fault::none)
      return fail(tcl, interp, naming, f);
  if (host.tk.tk_PhotoExpand(interp, photo, r.dest_x + r.width, r.dest_y + r.height) != TCL_OK)
    return TCL_ERROR;
  int status = TCL_OK;
  if (goes_as_it_lies(h, in)) {
    if (const Fault f = read_as_it_lies(host, interp, in, h, r, photo, status); f != Fault::none)
      return fail(tcl, interp, naming, f);
    if (status != TCL_OK) return TCL_ERROR;
    comments.deliver(interp);
    return TCL_OK;
  }
  Memory<unsigned char> pixels(
      static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(kBlockPixels) * 4)));
  if (!pixels) return fail(tcl, interp, naming, Fault::no_memory);
  PhotoSink sink(host, interp, photo, r, h.width, h.alpha, pixels.get());
  const Fault f = h.plain()  ? decode(PlainRaster(h), in, sink, status)
                  : h.bits() ? decode(BitRaster(), in, sink, status)
                             : decode(RawRaster(h), in, sink, status);
  if (f != Fault::none) return fail(tcl, interp, naming, f);
  if (status != TCL_OK) return TCL_ERROR;
  comments.deliver(interp);
  return TCL_OK;
}

// The bytes of a value; under Tcl 9 null, with Tcl's message, for a value
// that is not a byte array.
const unsigned char* bytes_of(const TclStubs& tcl, Tcl_Interp* interp, Tcl_Obj* data,
                              TclSize& size) {
#if TCL_MAJOR_VERSION < 9
  (void)interp;
  return tcl.tcl_GetByteArrayFromObj(data, &size);
#else
  return tcl.tcl_GetBytesFromObj(interp, data, &size);
#endif
}

// Runs command(host) with the interpreter's tables; without them, where Tk
// could hardly have called, otherwise.
template <class Command>
int with_tables(Tcl_Interp* interp, int otherwise, Command command) {
  const TclStubs* tcl = interp ? tcl_of(interp) : nullptr;
  const TkStubs* tk = tcl ? tk_of(*tcl, interp) : nullptr;
  return tk ? command(Host{*tcl, *tk}) : otherwise;
}

Memory<unsigned char> input_buffer(std::size_t bytes) {
  return Memory<unsigned char>(static_cast<unsigned char*>(std::malloc(bytes)));
}

}  // namespace

int match_channel(Tcl_Interp* interp, Tcl_Channel chan, Tcl_Obj* format, int* width,
                  int* height) {
  return with_tables(interp, 0, [&](const Host& host) {
    const Memory<unsigned char> buffer = input_buffer(kMatchInputBytes);
    if (!buffer) return 0;
    Input in(host.tcl, chan, buffer.get(), kMatchInputBytes);
    return match(host, in, format, width, height, nullptr);
  });
}

int match_data(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* format, int* width, int* height) {
  return with_tables(interp, 0, [&](const Host& host) {
    TclSize size = 0;
    Tcl_Interp* tell = format ? interp : nullptr;
    const unsigned char* bytes = bytes_of(host.tcl, tell, data, size);
    if (!bytes) return 0;
    Input in(bytes, static_cast<std::size_t>(size));
    return match(host, in, format, width, height, tell);
  });
}

int read_channel(Tcl_Interp* interp, Tcl_Channel chan, const char* file, Tcl_Obj* format,
                 Tk_PhotoHandle photo, const Region& region, Tcl_Obj* metadata) {
  return with_tables(interp, TCL_ERROR, [&](const Host& host) {
    const Memory<unsigned char> buffer = input_buffer(kInputBytes);
    if (!buffer) return fail(host.tcl, interp, Naming{file}, Fault::no_memory);
    Input in(host.tcl, chan, buffer.get(), kInputBytes);
    return read(host, interp, in, Naming{file}, format, photo, region, metadata);
  });
}

int read_data(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* format, Tk_PhotoHandle photo,
              const Region& region, Tcl_Obj* metadata) {
  return with_tables(interp, TCL_ERROR, [&](const Host& host) {
    TclSize size = 0;
    const unsigned char* bytes = bytes_of(host.tcl, interp, data, size);
    if (!bytes) return TCL_ERROR;
    Input in(bytes, static_cast<std::size_t>(size));
    return read(host, interp, in, Naming{nullptr}, format, photo, region, metadata);
  });
}

}  // namespace lumbrel::photoformat
