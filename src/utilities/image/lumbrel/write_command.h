// The write commands, written once over the format. Everything here has
// internal linkage, so each command's source file has its own copy.
#pragma once

#include <cstddef>
#include <cstdio>

#include "host_tcl.h"
#include "lumbrel.h"
#include "owned.h"
#include "pxm_format.h"
#include "tcl_result.h"

namespace lumbrel {
namespace {

// The photo's pixel block as Tk has it now; false with the message in the
// result when there is no such photo or Tk gives no block.
bool photo_block(Tcl_Interp* interp, const char* photo, Tk_PhotoImageBlock& blk) {
  const Tk_PhotoHandle handle = Tk_FindPhoto(interp, photo);
  if (!handle) {
    append_result(interp, "unknown photo window \"", photo, "\"");
    return false;
  }
  if (!Tk_PhotoGetImage(handle, &blk)) {
    append_result(interp, "image data not available from photo \"", photo, "\"");
    return false;
  }
  return true;
}

// Hands put each pixel of the block, rows from the top, pixels from the
// left; false as soon as put fails.
template <class Put>
bool each_pixel(const Tk_PhotoImageBlock& b, Put put) {
  for (int y = 0; y < b.height; ++y) {
    const unsigned char* p = b.pixelPtr + static_cast<std::ptrdiff_t>(y) * b.pitch;
    for (int x = 0; x < b.width; ++x, p += b.pixelSize)
      if (!put(p)) return false;
  }
  return true;
}

// Writes the block's samples with as few stream calls as its layout allows:
// the whole pixel array, one row at a time, the leading bytes of each pixel,
// or the samples byte by byte. False at the first write that fails; nothing
// is written after it.
template <class Format>
bool write_samples(std::FILE* fp, const Tk_PhotoImageBlock& b) {
  if (b.width <= 0 || b.height <= 0) return true;
  constexpr std::size_t bpp = Format::bytes_per_pixel();
  const std::size_t row_bytes = static_cast<std::size_t>(b.width) * bpp;
  if (Format::lies_as_file(b) && b.pixelSize == static_cast<int>(bpp)) {
    if (static_cast<std::size_t>(b.pitch) == row_bytes) {
      const std::size_t all = row_bytes * static_cast<std::size_t>(b.height);
      return fwrite_unlocked(b.pixelPtr, 1, all, fp) == all;
    }
    for (int y = 0; y < b.height; ++y) {
      const unsigned char* row = b.pixelPtr + static_cast<std::ptrdiff_t>(y) * b.pitch;
      if (fwrite_unlocked(row, 1, row_bytes, fp) != row_bytes) return false;
    }
    return true;
  }
  if (Format::lies_as_file(b))
    return each_pixel(
        b, [fp](const unsigned char* p) { return fwrite_unlocked(p, 1, bpp, fp) == bpp; });
  return each_pixel(b, [fp, &b](const unsigned char* p) {
    for (int i = 0; i < static_cast<int>(bpp); ++i)
      if (putc_unlocked(Format::sample(b, p, i), fp) == EOF) return false;
    return true;
  });
}

// The size line, the maximum-value line and the samples of the block.
template <class Format>
bool write_body(std::FILE* fp, const Tk_PhotoImageBlock& blk) {
  return std::fprintf(fp, "%d %d\n255\n", blk.width, blk.height) >= 0 &&
         write_samples<Format>(fp, blk);
}

template <class Format>
int write_command(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 3) {
    append_result(interp, "wrong # args: should be \"", argv[0], Format::write_usage_tail());
    return TCL_ERROR;
  }
  const char* file = argv[1];
  const char* photo = argv[2];
  // Checked before the open, so that a bad name leaves any file untouched.
  Tk_PhotoImageBlock blk;
  if (!photo_block(interp, photo, blk)) return TCL_ERROR;
  Stream fp(std::fopen(file, "wb"));
  if (!fp) {
    append_result(interp, file, Tcl_PosixError(interp));
    return TCL_ERROR;
  }
  bool written = fputs_unlocked(Format::magic(), fp.get()) != EOF;
  pxn_PutComments(fp.get(), interp, argc - 3, argv + 3);
  // The comments ran Tcl, whose traces may have resized or deleted the photo
  // and so moved or freed the pixels of the first block.
  if (!photo_block(interp, photo, blk)) return TCL_ERROR;
  written = written && !std::ferror(fp.get()) && write_body<Format>(fp.get(), blk);
  // Buffered samples reach the file only here, so a full disk may show
  // itself only at the close.
  written = std::fclose(fp.release()) == 0 && written;
  if (!written) {
    append_result(interp, "write error on ", file);
    return TCL_ERROR;
  }
  return TCL_OK;
}

}  // namespace
}  // namespace lumbrel
