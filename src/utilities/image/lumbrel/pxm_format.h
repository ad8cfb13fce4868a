// The facts by which raw PPM and raw PGM differ; the commands are written
// once over these.
#pragma once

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
  // The grey level of the pixel at pixel: the mean of its channels, rounded
  // down.
  static constexpr unsigned char sample(const Channels& c, const unsigned char* pixel, int) {
    const int sum = pixel[c.offset[0]] + pixel[c.offset[1]] + pixel[c.offset[2]];
    return static_cast<unsigned char>(sum / 3);
  }
};

}  // namespace lumbrel
