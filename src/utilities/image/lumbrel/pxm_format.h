// The facts by which raw PPM and raw PGM differ; the commands are written
// once over these.
#pragma once

namespace lumbrel {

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
};

}  // namespace lumbrel
