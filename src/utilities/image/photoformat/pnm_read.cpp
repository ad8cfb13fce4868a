// Reading Netpbm images into a photo: the header first, checked whole
// before the photo is touched, then the raster, as it lies where Tk can
// take it so, else converted to Tk's layout, in blocks of bounded size.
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
#include "photo_sink.h"
#include "pnm_header.h"
#include "rasters.h"

namespace lumbrel::photoformat {
namespace {

// Bytes read from a channel at a time. A match, which Tk 8.6 runs first on
// every file that a script reads without -format, reads less.
constexpr std::size_t kInputBytes = 64 * 1024;
constexpr std::size_t kMatchInputBytes = 4 * 1024;
// Rows of 8-bit samples go to Tk as they lie in the file, as many at a
// time as fit this.
constexpr std::size_t kDirectBytes = 256 * 1024;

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
      : tcl_(tcl),
        metadata_(metadata && metadata->refCount <= 1 ? metadata : nullptr),
        text_(tcl, tcl.tcl_NewObj()),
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
                      const Region& r, Tk_PhotoHandle photo, PhotoGrowth& growth, int& status) {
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
    if ((status = growth.cover(row + block.height)) != TCL_OK) return Fault::none;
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

// A bad header declines, even under -format: Tk sizes the photo from a
// match's answer before the read runs (configure, read -shrink), so taking
// the file in order to report its fault would cost the photo its pixels.
// With tell, a match asked for by -format that fails says why there: Tk 9
// shows the message of a string match, where no other format matched.
int match(const Host& host, Input& in, Tcl_Obj* format, int* width, int* height, Tcl_Interp* tell) {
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
  PhotoGrowth growth(host, interp, photo, r);
  if (in.remaining() >= 0 && growth.cover(r.height) != TCL_OK) return TCL_ERROR;
  int status = TCL_OK;
  if (goes_as_it_lies(h, in)) {
    if (const Fault f = read_as_it_lies(host, interp, in, h, r, photo, growth, status);
        f != Fault::none)
      return fail(tcl, interp, naming, f);
    if (status != TCL_OK) return TCL_ERROR;
    comments.deliver(interp);
    return TCL_OK;
  }
  Memory<unsigned char> pixels(
      static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(kBlockPixels) * 4)));
  if (!pixels) return fail(tcl, interp, naming, Fault::no_memory);
  PhotoSink sink(host, interp, photo, growth, r, h.width, h.alpha, pixels.get());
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

int match_channel(Tcl_Interp* interp, Tcl_Channel chan, Tcl_Obj* format, int* width, int* height) {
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
