// The facts by which raw PPM and raw PGM differ; the commands are written
// once over these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host_tcl.h"

namespace lumbrel {

// The byte offsets of red, green and blue within a block's pixel, held apart
// from the block so that a loop over the pixels keeps them in registers.
struct Channels {
  int offset[3];
};

constexpr Channels channels(const Tk_PhotoImageBlock& b) {
  return {{b.offset[0], b.offset[1], b.offset[2]}};
}

// The layout of every block that Tk hands out: four bytes a pixel, red,
// green and blue first. The commands convert its pixels in bulk.
constexpr bool is_tk_layout(const Tk_PhotoImageBlock& b) {
  return b.pixelSize == 4 && b.offset[0] == 0 && b.offset[1] == 1 && b.offset[2] == 2;
}

// The grey level of three samples that add up to sum: their mean, rounded
// down. The division is the high half of a 16-bit multiply, which the
// vectoriser does in one instruction; it is exact for every sum of three
// samples, though not for every 16-bit value.
constexpr std::uint16_t grey_level(std::uint16_t sum) {
  return static_cast<std::uint16_t>(sum * 0x5556u >> 16);
}

constexpr bool grey_level_is_exact() {
  for (std::uint16_t sum = 0; sum <= 3 * 255; ++sum)
    if (grey_level(sum) != sum / 3) return false;
  return true;
}
static_assert(grey_level_is_exact());

// The byte that comes first in memory of the two that make up half.
constexpr unsigned first_byte(std::uint16_t half) {
  return std::endian::native == std::endian::little ? half & 0xFFu : half >> 8u;
}

struct Ppm {
  // Compared with the NUL that follows, so the line must be exactly this.
  static constexpr const char* magic() { return "P6\n"; }
  static constexpr int bytes_per_pixel() { return 3; }
  // Red, green, blue, then an alpha offset outside the pixel, so Tk takes
  // no sample for transparency.
  static constexpr int offset(int i) { return i; }
  static constexpr const char* read_usage_tail() { return "photo ppm-file ?x y?"; }
  static constexpr const char* not_suitable() { return ": not a suitable raw PPM file"; }
  static constexpr const char* empty_image_note() { return "0 size image!\n"; }
  static constexpr const char* plain_block_mark() { return "."; }
  static constexpr const char* zoomed_block_mark() { return "z"; }
  static constexpr const char* read_done_note() { return "ppmread done\n"; }

  static constexpr const char* write_usage_tail() {
    return " file photo ?-output avar? ?comments?...\"";
  }
  // The first three bytes of each pixel are red, green and blue, so they go
  // out as they lie.
  static constexpr bool lies_as_file(const Tk_PhotoImageBlock& b) {
    return b.offset[0] == 0 && b.offset[1] == 1 && b.offset[2] == 2;
  }
  // File sample i (red, green, blue) of the pixel at pixel.
  static constexpr unsigned char sample(const Channels& c, const unsigned char* pixel, int i) {
    return pixel[c.offset[i]];
  }
  // The samples of n pixels in Tk's layout at in, three bytes a pixel at
  // out. g++ vectorises no plain loop of this for the base x86-64
  // instruction set, which has no byte shuffle, so on a little-endian
  // machine four pixels go at a time as a vector of two 64-bit pairs: each
  // pair loses its alpha bytes, and its six samples are stored as eight
  // bytes of which the next store overwrites the last two. The last pixel
  // goes alone, so that nothing is read past its blue or written past its
  // samples.
  static void convert_tk_pixels(const unsigned char* __restrict in, unsigned char* __restrict out,
                                std::size_t n) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      using Pairs = std::uint64_t __attribute__((vector_size(16)));
      constexpr Pairs first = {0xFFFFFF, 0xFFFFFF}, second = {0xFFFFFF000000, 0xFFFFFF000000};
      for (; n - i > 4; i += 4) {
        Pairs pairs;
        std::memcpy(&pairs, in + 4 * i, sizeof pairs);
        pairs = (pairs & first) | (pairs >> 8 & second);
        for (int k = 0; k < 2; ++k) {
          const std::uint64_t samples = pairs[k];
          std::memcpy(out + 3 * i + 6 * k, &samples, sizeof samples);
        }
      }
    }
    for (; i < n; ++i)
      for (std::size_t c = 0; c < 3; ++c) out[3 * i + c] = in[4 * i + c];
  }
};

struct Pgm {
  static constexpr const char* magic() { return "P5\n"; }
  static constexpr int bytes_per_pixel() { return 1; }
  // The grey byte serves as red, green and blue; alpha lies outside the pixel.
  static constexpr int offset(int i) { return i < 3 ? 0 : 1; }
  static constexpr const char* read_usage_tail() { return "photo pgm-file ?x y?"; }
  static constexpr const char* not_suitable() { return ": not a suitable raw PGM file"; }
  // The grey reader reports no progress.
  static constexpr const char* empty_image_note() { return ""; }
  static constexpr const char* plain_block_mark() { return ""; }
  static constexpr const char* zoomed_block_mark() { return ""; }
  static constexpr const char* read_done_note() { return ""; }

  static constexpr const char* write_usage_tail() {
    return " file photo [-output arrayName] ?comments?...\"";
  }
  // Only a block of bare grey bytes goes out as it lies; any other block is
  // converted pixel by pixel, even one whose channels all point at one byte.
  static constexpr bool lies_as_file(const Tk_PhotoImageBlock& b) {
    return b.offset[0] == 0 && b.offset[1] == 0 && b.offset[2] == 0 && b.pixelSize == 1;
  }
  // The grey level of the pixel at pixel.
  static constexpr unsigned char sample(const Channels& c, const unsigned char* pixel, int) {
    return static_cast<unsigned char>(grey_level(
        static_cast<std::uint16_t>(pixel[c.offset[0]] + pixel[c.offset[1]] + pixel[c.offset[2]])));
  }
  // The grey levels of n pixels in Tk's layout at in, a byte a pixel at out.
  // Sixteen pixels at a time, a count that fills whole vectors, so that the
  // compiler vectorises the loop even at -O2; each pixel is read as two
  // 16-bit halves, which the vectoriser takes where it leaves bytes four
  // apart. The last pixel goes alone, so that nothing is read past its blue.
  static void convert_tk_pixels(const unsigned char* __restrict in, unsigned char* __restrict out,
                                std::size_t n) {
    constexpr std::size_t group = 16;
    std::size_t i = 0;
    for (; n - i > group; i += group)
      for (std::size_t k = 0; k < group; ++k) {
        const unsigned char* pixel = in + 4 * (i + k);
        std::uint16_t red_green, blue_alpha;
        std::memcpy(&red_green, pixel, sizeof red_green);
        std::memcpy(&blue_alpha, pixel + 2, sizeof blue_alpha);
        out[i + k] = static_cast<unsigned char>(grey_level(static_cast<std::uint16_t>(
            (red_green & 0xFFu) + (red_green >> 8u) + first_byte(blue_alpha))));
      }
    for (; i < n; ++i)
      out[i] = static_cast<unsigned char>(
          grey_level(static_cast<std::uint16_t>(in[4 * i] + in[4 * i + 1] + in[4 * i + 2])));
  }
};

}  // namespace lumbrel
