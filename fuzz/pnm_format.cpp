// Fuzz target: the photo format pnm's string procedures as Tk calls them for
// "image create photo -data" and "$img put": the match, then the read. The
// first byte chooses the -format value (none, or "pnm" with or without
// options, a bad one among them), the second and third a region of the
// image and where it goes; the rest is the data.
//
// What must hold: without -format no raw PGM or PPM matches; a matched
// image fits a photo; a read that fails has neither grown the photo nor put
// a pixel into it; every put lies within the size the read asked for, with
// a block of at most 256 KiB or one row, read whole, so that a record
// claiming more than its buffer trips the address sanitizer; and a region
// read gives the pixels of that part of the whole read. The photo here is
// a plain array of RGBA pixels with a fake Tk around it.
#include "pnm_format.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "memfile.h"

namespace {

using fuzz::finding;

// Tk refuses a photo this large as it does when memory runs out.
constexpr long long kMaxPhotoPixels = 4LL << 20;
// A block holds at most this many bytes of pixels, or a single row.
constexpr long long kMostBlockBytes = 256 * 1024;

struct Photo {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  int grown = 0, puts = 0;

  unsigned char* pixel(int x, int y) {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

Photo* photo_of(Tk_PhotoHandle handle) { return reinterpret_cast<Photo*>(handle); }

#if TK_MAJOR_VERSION < 9
using Record = Tk_PhotoImageFormat;
#else
using Record = Tk_PhotoImageFormatVersion3;
#endif

struct Host {
  TkStubs tk{};
  Record record{};
  int records = 0;
  Tcl_Interp* interp = nullptr;
};

Host& host() {
  static Host* the_host = new Host;
  return *the_host;
}

void create_format(const Record* record) {
  host().record = *record;
  ++host().records;
}

int expand(Tcl_Interp* interp, Tk_PhotoHandle handle, int width, int height) {
  Photo& p = *photo_of(handle);
  const int w = std::max(width, p.width), h = std::max(height, p.height);
  if (static_cast<long long>(w) * h > kMaxPhotoPixels) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("not enough free memory for image buffer", -1));
    return TCL_ERROR;
  }
  if (w == p.width && h == p.height) return TCL_OK;
  std::vector<unsigned char> grown(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(&grown[static_cast<std::size_t>(y) * w * 4], p.pixel(0, y),
                static_cast<std::size_t>(p.width) * 4);
  p.rgba = std::move(grown);
  p.width = w;
  p.height = h;
  ++p.grown;
  return TCL_OK;
}

int put_block(Tcl_Interp*, Tk_PhotoHandle handle, Tk_PhotoImageBlock* b, int x, int y, int width,
              int height, int) {
  Photo& p = *photo_of(handle);
  if (b->width <= 0 || b->height <= 0 || b->width != width || b->height != height)
    finding("block and region differ");
  if (b->height > 1 && static_cast<long long>(b->pitch) * b->height > kMostBlockBytes)
    finding("block too large");
  if (x < 0 || y < 0 || x + width > p.width || y + height > p.height)
    finding("block placed outside the photo's size");
  for (int i = 0; i < 3; ++i)
    if (b->offset[i] < 0 || b->offset[i] >= b->pixelSize) finding("channel outside the pixel");
  // As Tk has it: an alpha offset outside the pixel means none.
  const bool alpha = b->offset[3] >= 0 && b->offset[3] < b->pixelSize;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const unsigned char* in = b->pixelPtr + static_cast<std::ptrdiff_t>(row) * b->pitch +
                                static_cast<std::ptrdiff_t>(col) * b->pixelSize;
      unsigned char* out = p.pixel(x + col, y + row);
      for (int i = 0; i < 3; ++i) out[i] = in[b->offset[i]];
      out[3] = alpha ? in[b->offset[3]] : 255;
    }
  ++p.puts;
  return TCL_OK;
}

constexpr const char* kFormats[] = {
    nullptr,        "pnm",           "pnm -type pam -comment {a b}",
    "PNM -comment", "pnm -type gif", "pnm -t pgm",
    "pnm {",        "pnm -bogus 1",
};

int match(Tcl_Obj* data, Tcl_Obj* format, int* width, int* height) {
  const Record& r = host().record;
#if TK_MAJOR_VERSION < 9
  return r.stringMatchProc(data, format, width, height, host().interp);
#else
  Tcl_Obj* metadata = Tcl_NewDictObj();
  Tcl_IncrRefCount(metadata);
  const int matched =
      r.stringMatchProc(host().interp, data, format, nullptr, width, height, metadata);
  Tcl_Size keys = 0;
  Tcl_DictObjSize(nullptr, metadata, &keys);
  if (keys != 0 || metadata->refCount != 1) finding("a match changed the metadata");
  Tcl_DecrRefCount(metadata);
  return matched;
#endif
}

int read(Tcl_Obj* data, Tcl_Obj* format, Photo& photo, int dest_x, int dest_y, int width,
         int height, int src_x, int src_y) {
  const Record& r = host().record;
  const auto handle = reinterpret_cast<Tk_PhotoHandle>(&photo);
#if TK_MAJOR_VERSION < 9
  return r.stringReadProc(host().interp, data, format, handle, dest_x, dest_y, width, height, src_x,
                          src_y);
#else
  Tcl_Obj* metadata = Tcl_NewDictObj();
  Tcl_IncrRefCount(metadata);
  const int code = r.stringReadProc(host().interp, data, format, nullptr, handle, dest_x, dest_y,
                                    width, height, src_x, src_y, metadata);
  Tcl_DecrRefCount(metadata);
  return code;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  Tcl_FindExecutable((*argv)[0]);
  Host& h = host();
  h.interp = Tcl_CreateInterp();
  h.tk.magic = TCL_STUB_MAGIC;
#if TK_MAJOR_VERSION < 9
  h.tk.tk_CreatePhotoImageFormat = create_format;
#else
  h.tk.tk_CreatePhotoImageFormatVersion3 = create_format;
#endif
  h.tk.tk_PhotoExpand = expand;
  h.tk.tk_PhotoPutBlock = put_block;
  Tcl_PkgProvideEx(h.interp, "Tk", TK_PATCH_LEVEL, &h.tk);
  // Registered once however many interpreters of the thread load the
  // package.
  Tcl_Interp* other = Tcl_CreateInterp();
  Tcl_PkgProvideEx(other, "Tk", TK_PATCH_LEVEL, &h.tk);
  for (Tcl_Interp* interp : {h.interp, other, h.interp})
    if (lumbrel_register_pnm_format(interp) != TCL_OK) finding("registration failed");
  Tcl_DeleteInterp(other);
  if (h.records != 1) finding("the format registered more than once in a thread");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 3) return 0;
  Tcl_Interp* interp = host().interp;
  const char* format_text = kFormats[bytes[0] & 7];
  Tcl_Obj* format = format_text ? Tcl_NewStringObj(format_text, -1) : nullptr;
  if (format) Tcl_IncrRefCount(format);
  Tcl_Obj* data = Tcl_NewByteArrayObj(bytes + 3, static_cast<int>(size - 3));
  Tcl_IncrRefCount(data);

  int width = 0, height = 0;
  const bool matched = match(data, format, &width, &height);
  const bool raw_ppm_or_pgm = size >= 5 && bytes[3] == 'P' && (bytes[4] == '5' || bytes[4] == '6');
  if (matched && !format && raw_ppm_or_pgm) finding("raw PPM or PGM matched without -format");
  if (matched && (width <= 0 || height <= 0 || width > INT_MAX / 4 / height))
    finding("a matched image does not fit a photo");

  if (matched) {
    Photo whole;
    Tcl_ResetResult(interp);
    const int code = read(data, format, whole, 0, 0, width, height, 0, 0);
    if (code != TCL_OK && (whole.grown || whole.puts)) finding("a failed read changed the photo");
    if (code == TCL_OK && (whole.width != width || whole.height != height))
      finding("a read gave a photo of another size");

    if (code == TCL_OK) {
      // A region of the image, placed at an offset.
      const int src_x = bytes[1] % width, src_y = bytes[2] % height;
      const int w = 1 + (bytes[1] >> 4) % (width - src_x);
      const int h = 1 + (bytes[2] >> 4) % (height - src_y);
      const int dest_x = bytes[1] >> 6, dest_y = bytes[2] >> 6;
      Photo part;
      if (read(data, format, part, dest_x, dest_y, w, h, src_x, src_y) != TCL_OK)
        finding("a region read failed where the whole read did not");
      if (part.width != dest_x + w || part.height != dest_y + h)
        finding("a region read gave a photo of another size");
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (std::memcmp(part.pixel(dest_x + x, dest_y + y), whole.pixel(src_x + x, src_y + y),
                          4) != 0)
            finding("a region read differs from the whole read");
    }
  }
  Tcl_DecrRefCount(data);
  if (format) Tcl_DecrRefCount(format);
  Tcl_ResetResult(interp);
  return 0;
}
