// The samples of a photo format write: the pixel block that Tk hands the
// write procedure, converted to raw PPM, PGM or PAM samples and handed to a
// sink (a stream or memory) in chunks. Everything here has internal linkage.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "format_options.h"
#include "pxm_format.h"
#include "write_command.h"

namespace lumbrel::photoformat {
namespace {

// The alpha sample's byte within a pixel of the block, or -1 when the block
// has none: Tk reads no alpha from an offset outside the pixel, and its
// write subcommands give -1 when every pixel is opaque.
constexpr int alpha_offset(const Tk_PhotoImageBlock& b) {
  return b.offset[3] >= 0 && b.offset[3] < b.pixelSize ? b.offset[3] : -1;
}

// PAM of tuple type RGB_ALPHA: Tk's own layout, four bytes a pixel, taken
// as it lies.
struct Pam {
  static constexpr int bytes_per_pixel() { return 4; }
  static void convert_tk_pixels(const unsigned char* __restrict in, unsigned char* __restrict out,
                                std::size_t n) {
    std::memcpy(out, in, 4 * n);
  }
};

// The same for a block without alpha, whose alpha bytes carry no meaning:
// each pixel goes out opaque.
struct OpaquePam {
  static constexpr int bytes_per_pixel() { return 4; }
  static void convert_tk_pixels(const unsigned char* __restrict in, unsigned char* __restrict out,
                                std::size_t n) {
    constexpr std::uint32_t opaque =
        std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t pixel;
      std::memcpy(&pixel, in + 4 * i, sizeof pixel);
      pixel |= opaque;
      std::memcpy(out + 4 * i, &pixel, sizeof pixel);
    }
  }
};

// Tk's layout as Tk hands out a photo that it knows to be grey: the blue
// byte of each pixel serves as red, green and blue.
constexpr bool is_grey_tk_layout(const Tk_PhotoImageBlock& b) {
  return b.pixelSize == 4 && b.offset[0] == 2 && b.offset[1] == 2 && b.offset[2] == 2;
}

// Writes a block in another layout: each run of pixels is first copied
// into Tk's layout on the stack by gather(pixels, tk, count), and then
// converted as a block of Tk's would be.
template <class Samples, class Put, class Gather>
bool put_gathered(Put put, const Tk_PhotoImageBlock& b, Gather gather) {
  constexpr int run = 1024;
  unsigned char tk[4 * run];
  for (int y = 0; y < b.height; ++y) {
    const unsigned char* p = b.pixelPtr + static_cast<std::ptrdiff_t>(y) * b.pitch;
    for (int x = 0; x < b.width;) {
      const int n = b.width - x < run ? b.width - x : run;
      gather(p, tk, n);
      const Tk_PhotoImageBlock gathered{tk, n, 1, 4 * n, 4, {0, 1, 2, 3}};
      if (!write_converted<Samples>(put, gathered)) return false;
      p += static_cast<std::ptrdiff_t>(n) * b.pixelSize;
      x += n;
    }
  }
  return true;
}

// Hands put(bytes, count) the samples of the block as Samples lays them
// out, rows from the top; false at the first put that fails. A block in
// Tk's layout is converted as the write commands convert it, but for PAM
// only when its alpha is the fourth byte. Alpha is 255 where the block has
// none.
template <class Samples, class Put>
bool put_samples_as(Put put, const Tk_PhotoImageBlock& b) {
  if (b.width <= 0 || b.height <= 0) return true;
  if (is_tk_layout(b) && (!std::is_same_v<Samples, Pam> || b.offset[3] == 3))
    return write_converted<Samples>(put, b);
  const int alpha = alpha_offset(b);
  // Grey photos are common (every grey file read makes one), so their
  // layout has a loop of its own, with offsets that the compiler knows.
  if (is_grey_tk_layout(b) && (alpha == 3 || alpha < 0)) {
    const unsigned char opaque = alpha < 0 ? 255 : 0;
    return put_gathered<Samples>(
        put, b, [opaque](const unsigned char* p, unsigned char* tk, int n) {
          for (int k = 0; k < n; ++k) {
            tk[4 * k] = tk[4 * k + 1] = tk[4 * k + 2] = p[4 * k + 2];
            tk[4 * k + 3] = static_cast<unsigned char>(p[4 * k + 3] | opaque);
          }
        });
  }
  const Channels c = channels(b);
  const int pixel_size = b.pixelSize;
  return put_gathered<Samples>(
      put, b, [c, alpha, pixel_size](const unsigned char* p, unsigned char* tk, int n) {
        for (int k = 0; k < n; ++k, p += pixel_size) {
          for (int i = 0; i < 3; ++i) tk[4 * k + i] = p[c.offset[i]];
          tk[4 * k + 3] = alpha < 0 ? 255 : p[alpha];
        }
      });
}

constexpr int bytes_per_pixel(PnmType type) {
  return type == PnmType::ppm ? 3 : type == PnmType::pgm ? 1 : 4;
}

template <class Put>
bool put_samples(PnmType type, Put put, const Tk_PhotoImageBlock& b) {
  switch (type) {
    case PnmType::ppm:
      return put_samples_as<Ppm>(put, b);
    case PnmType::pgm:
      return put_samples_as<Pgm>(put, b);
    case PnmType::pam:
      break;
  }
  return alpha_offset(b) < 0 ? put_samples_as<OpaquePam>(put, b) : put_samples_as<Pam>(put, b);
}

}  // namespace
}  // namespace lumbrel::photoformat
