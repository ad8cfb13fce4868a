// The rasters of the Netpbm kinds, each converted to Tk's layout: red,
// green, blue and alpha, a byte each. convert(in, out, count) takes count
// pixels of one row from in, into out or, when out is null, nowhere;
// end_row() is told where each row of the file ends.
#pragma once

#include <algorithm>
#include <cstdio>

#include "input.h"
#include "pnm_header.h"

namespace lumbrel::photoformat {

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
      : depth_(h.depth),
        alpha_(h.alpha),
        wide_(h.sample_bytes() == 2),
        maxval_(h.maxval),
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

}  // namespace lumbrel::photoformat
