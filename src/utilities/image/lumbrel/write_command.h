// The write commands, written once over the format. Everything here has
// internal linkage, so each command's source file has its own copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "host_tcl.h"
#include "lumbrel.h"
#include "owned.h"
#include "photo.h"
#include "pxm_format.h"
#include "system_name.h"
#include "tcl_result.h"

namespace lumbrel {
namespace {

// The photo's pixel block as Tk has it now; false with the message in the
// result when there is no such photo or Tk gives no block.
bool photo_block(const Host& host, Tcl_Interp* interp, const char* photo, Tk_PhotoImageBlock& blk) {
  const Tk_PhotoHandle handle = find_photo(host, interp, photo);
  if (!handle) {
    append_result(host.tcl, interp, "unknown photo window \"", photo, "\"");
    return false;
  }
  if (!host.tk.tk_PhotoGetImage(handle, &blk)) {
    append_result(host.tcl, interp, "image data not available from photo \"", photo, "\"");
    return false;
  }
  return true;
}

// Hands put each pixel of the block, rows from the top, pixels from the
// left; false as soon as put fails. The fields are copied out first: put's
// byte stores may alias the block, which would make the compiler load them
// again for every pixel.
template <class Put>
bool each_pixel(const Tk_PhotoImageBlock& b, Put put) {
  const unsigned char* row = b.pixelPtr;
  const int width = b.width, height = b.height, pitch = b.pitch, pixel_size = b.pixelSize;
  for (int y = 0; y < height; ++y, row += pitch) {
    const unsigned char* p = row;
    for (int x = 0; x < width; ++x, p += pixel_size)
      if (!put(p)) return false;
  }
  return true;
}

// A block write of the N bytes at p, N a few; the count of bytes written.
// This is glibc's own fwrite_unlocked for a small constant size, which its
// stdio.h gives C callers only: N buffered single-byte writes, which the
// compiler inlines, in place of a call per pixel.
template <std::size_t N>
std::size_t write_few(const unsigned char* p, std::FILE* fp) {
  std::size_t n = 0;
  while (n < N && putc_unlocked(p[n], fp) != EOF) ++n;
  return n;
}

// The most sample bytes that a write gathers on the stack before it hands
// them to the stream: enough for few system calls, little for a stack.
constexpr std::size_t kChunkBytes = std::size_t{1} << 15;

// Writes the samples of a block in Tk's layout: runs of pixels are converted
// into a chunk on the stack, and each chunk goes to put(bytes, count) in one
// call: for a stream one block write, which the C library passes on to the
// system without copying most of it. False at the first put that fails.
template <class Format, class Put>
bool write_converted(Put put, const Tk_PhotoImageBlock& b) {
  constexpr std::size_t bpp = Format::bytes_per_pixel();
  constexpr std::size_t chunk_pixels = kChunkBytes / bpp;
  unsigned char chunk[chunk_pixels * bpp];
  std::size_t filled = 0;
  const std::size_t width = static_cast<std::size_t>(b.width);
  for (int y = 0; y < b.height; ++y) {
    const unsigned char* row = b.pixelPtr + static_cast<std::ptrdiff_t>(y) * b.pitch;
    for (std::size_t x = 0; x < width;) {
      const std::size_t n = std::min(width - x, chunk_pixels - filled);
      Format::convert_tk_pixels(row + 4 * x, chunk + filled * bpp, n);
      x += n;
      filled += n;
      if (filled == chunk_pixels) {
        if (!put(chunk, sizeof chunk)) return false;
        filled = 0;
      }
    }
  }
  return put(chunk, filled * bpp);
}

// The put of write_converted for a stream.
inline auto stream_put(std::FILE* fp) {
  return [fp](const unsigned char* bytes, std::size_t count) {
    return fwrite_unlocked(bytes, 1, count, fp) == count;
  };
}

// Writes the block's samples with as few stream calls as its layout allows:
// the whole pixel array, one row at a time, chunks of converted pixels for
// Tk's layout, the leading bytes of each pixel, or the samples byte by byte.
// False at the first write that fails; nothing is written after it.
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
  if (is_tk_layout(b)) return write_converted<Format>(stream_put(fp), b);
  if (Format::lies_as_file(b))
    return each_pixel(b, [fp](const unsigned char* p) { return write_few<bpp>(p, fp) == bpp; });
  const Channels c = channels(b);
  return each_pixel(b, [fp, c](const unsigned char* p) {
    for (int i = 0; i < static_cast<int>(bpp); ++i)
      if (putc_unlocked(Format::sample(c, p, i), fp) == EOF) return false;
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
int write_command(const Host& host, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 3) {
    append_result(host.tcl, interp, "wrong # args: should be \"", argv[0],
                  Format::write_usage_tail());
    return TCL_ERROR;
  }
  const char* file = argv[1];
  const char* photo = argv[2];
  // Checked before the open, so that a bad name leaves any file untouched.
  Tk_PhotoImageBlock blk;
  if (!photo_block(host, interp, photo, blk)) return TCL_ERROR;
  Stream fp(SystemName(host.tcl, file).open("wb"));
  if (!fp) {
    append_result(host.tcl, interp, file, ": ", host.tcl.tcl_PosixError(interp));
    return TCL_ERROR;
  }
  bool written = fputs_unlocked(Format::magic(), fp.get()) != EOF;
  pxn_PutComments(fp.get(), interp, argc - 3, argv + 3);
  // The comments ran Tcl, whose traces may have resized or deleted the photo
  // and so moved or freed the pixels of the first block.
  if (!photo_block(host, interp, photo, blk)) return TCL_ERROR;
  written = written && !std::ferror(fp.get()) && write_body<Format>(fp.get(), blk);
  // Buffered samples reach the file only here, so a full disk may show
  // itself only at the close.
  written = std::fclose(fp.release()) == 0 && written;
  if (!written) {
    append_result(host.tcl, interp, "write error on ", file);
    return TCL_ERROR;
  }
  return TCL_OK;
}

}  // namespace
}  // namespace lumbrel
