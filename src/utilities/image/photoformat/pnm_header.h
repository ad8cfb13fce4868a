// The headers of every Netpbm kind: PBM, PGM and PPM in their plain (P1,
// P2, P3) and raw (P4, P5, P6) forms, and PAM (P7). Comments stand wherever
// Netpbm allows them and go, line by line, to the caller's sink.
#pragma once

#include <algorithm>
#include <climits>
#include <string_view>

#include "header_rules.h"
#include "host_tcl.h"
#include "input.h"

namespace lumbrel::photoformat {

// What is wrong with an image, as its message says it.
enum class Fault {
  none,
  not_pnm,
  bad_size,
  bad_maxval,
  bad_header,
  bad_pam_line,
  missing_pam_field,
  bad_tuple_type,
  too_many_comments,
  too_short,
  too_large,
  bad_sample,
  no_memory,
};

constexpr const char* message(Fault fault) {
  switch (fault) {
    case Fault::none:
      return "";
    case Fault::not_pnm:
      return "not a PNM image";
    case Fault::bad_size:
      return "bad width or height";
    case Fault::bad_maxval:
      return "bad maximum value";
    case Fault::bad_header:
      return "bad header";
    case Fault::bad_pam_line:
      return "bad PAM header line";
    case Fault::missing_pam_field:
      return "PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL";
    case Fault::bad_tuple_type:
      return "unknown tuple type or wrong depth for it";
    case Fault::too_many_comments:
      return "header comments too long";
    case Fault::too_short:
      return "too short or read error";
    case Fault::too_large:
      return "image too large";
    case Fault::bad_sample:
      return "bad sample";
    case Fault::no_memory:
      return "not enough memory";
  }
  return "";
}

struct Header {
  int magic = 0;  // the digit after "P"
  int width = 0, height = 0;
  int maxval = 1;
  int depth = 1;       // samples a pixel
  bool alpha = false;  // the last sample of a pixel is its opacity

  bool plain() const { return magic <= 3; }
  bool bits() const { return magic == 1 || magic == 4; }
  // Bytes of one sample in a raw raster.
  int sample_bytes() const { return maxval > 255 ? 2 : 1; }
};

// Reads a header from in, which is left at the first byte of the raster.
// sink.comment(bytes) takes each comment line's bytes from its "#",
// without the newline, and returns false when it takes no more.
template <class Sink>
class HeaderReader {
 public:
  HeaderReader(const TclStubs& tcl, Input& in, Sink& sink) : tcl_(tcl), in_(in), sink_(sink) {}

  Fault read(Header& h) {
    if (in_.get() != 'P') return Fault::not_pnm;
    const int digit = in_.get();
    if (digit < '1' || digit > '7') return Fault::not_pnm;
    h.magic = digit - '0';
    if (h.magic == 7) return read_pam(h);
    h.depth = h.magic == 3 || h.magic == 6 ? 3 : 1;
    const int fields = h.bits() ? 2 : 3;
    int values[3] = {0, 0, 1};
    for (int i = 0; i < fields; ++i) {
      if (const Fault f = skip_space_and_comments(); f != Fault::none) return f;
      if (const Fault f = read_number(values[i]); f != Fault::none) return f;
    }
    h.width = values[0];
    h.height = values[1];
    h.maxval = values[2];
    if (h.width <= 0 || h.height <= 0) return Fault::bad_size;
    if (h.maxval <= 0 || h.maxval > 65535) return Fault::bad_maxval;
    // One white-space byte, or a comment, ends the header.
    if (in_.peek() == '#') return read_comment();
    return in_.get() == EOF ? Fault::too_short : Fault::none;
  }

 private:
  static constexpr bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  Fault over_budget() const {
    return in_.consumed() > static_cast<long long>(kMostHeaderBytes) ? Fault::too_many_comments
                                                                     : Fault::none;
  }

  // A comment line from its "#", which is next, to its newline, which is
  // read too. A line within the window goes to the sink as it lies; a
  // longer one is gathered in a value of its own first.
  Fault read_comment() {
    if (!in_.ensure(1)) return Fault::too_short;
    std::string_view window = this->window();
    std::size_t newline = window.find('\n');
    if (newline != std::string_view::npos) {
      const bool taken = sink_.comment(head(window, newline));
      in_.consume(newline + 1);
      return taken ? over_budget() : Fault::too_many_comments;
    }
    const Held gathered(tcl_, tcl_.tcl_NewObj());
    for (;;) {
      const std::string_view piece = head(window, newline);
      tcl_.tcl_AppendToObj(gathered.get(), piece.data(), static_cast<TclSize>(piece.size()));
      in_.consume(piece.size());
      if (const Fault f = over_budget(); f != Fault::none) return f;
      if (newline != std::string_view::npos) break;
      if (!in_.ensure(1)) return Fault::too_short;
      window = this->window();
      newline = window.find('\n');
    }
    in_.consume(1);
    TclSize length = 0;
    const char* bytes = tcl_.tcl_GetStringFromObj(gathered.get(), &length);
    if (!sink_.comment(std::string_view(bytes, static_cast<std::size_t>(length))))
      return Fault::too_many_comments;
    return over_budget();
  }

  std::string_view window() const {
    return std::string_view(reinterpret_cast<const char*>(in_.data()), in_.available());
  }

  Fault skip_space_and_comments() {
    for (;;) {
      const int c = in_.peek();
      if (is_space(c)) {
        in_.consume(1);
        if (const Fault f = over_budget(); f != Fault::none) return f;
      } else if (c == '#') {
        if (const Fault f = read_comment(); f != Fault::none) return f;
      } else {
        return c == EOF ? Fault::too_short : Fault::none;
      }
    }
  }

  // A decimal number that ends at white space or a comment.
  Fault read_number(int& value) {
    long long v = 0;
    int digits = 0;
    for (int c = in_.peek(); c >= '0' && c <= '9'; c = in_.peek()) {
      if (v <= INT_MAX) v = v * 10 + (c - '0');
      ++digits;
      in_.consume(1);
      if (digits > 64) return Fault::bad_header;
    }
    const int next = in_.peek();
    if (digits == 0 || (next != EOF && next != '#' && !is_space(next))) return Fault::bad_header;
    if (next == EOF) return Fault::too_short;
    // Too large a number is as bad as a negative one.
    value = v > INT_MAX ? -1 : static_cast<int>(v);
    return Fault::none;
  }

  // A PAM header line, the comment lines before it given to the sink; its
  // leading and trailing white space dropped.
  Fault read_pam_line(std::string_view& line) {
    for (;;) {
      int c = in_.peek();
      while (c == ' ' || c == '\t' || c == '\r') {
        in_.consume(1);
        if (const Fault f = over_budget(); f != Fault::none) return f;
        c = in_.peek();
      }
      if (c == EOF) return Fault::too_short;
      if (c == '#') {
        if (const Fault f = read_comment(); f != Fault::none) return f;
        continue;
      }
      in_.consume(1);
      if (c == '\n') {
        if (const Fault f = over_budget(); f != Fault::none) return f;
        continue;
      }
      std::size_t n = 0;
      pam_line_[n++] = static_cast<char>(c);
      for (c = in_.get(); c != '\n'; c = in_.get()) {
        if (c == EOF) return Fault::too_short;
        if (n == sizeof pam_line_) return Fault::bad_pam_line;
        pam_line_[n++] = static_cast<char>(c);
      }
      line = std::string_view(pam_line_, n);
      line.remove_suffix(line.size() - (line.find_last_not_of(" \t\r") + 1));
      return Fault::none;
    }
  }

  static bool pam_number(std::string_view text, int& value) {
    long long v = 0;
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
  }

  // The tuple types a photo can show; without one the depth tells.
  static Fault apply_tuple_type(std::string_view type, Header& h) {
    struct Kind {
      std::string_view name;
      int depth;
      bool alpha, bits;
    };
    constexpr Kind kinds[] = {
        {"BLACKANDWHITE", 1, false, true},
        {"GRAYSCALE", 1, false, false},
        {"RGB", 3, false, false},
        {"BLACKANDWHITE_ALPHA", 2, true, true},
        {"GRAYSCALE_ALPHA", 2, true, false},
        {"RGB_ALPHA", 4, true, false},
    };
    for (const Kind& k : kinds) {
      if (type.empty() ? k.depth != h.depth || k.bits : k.name != type) continue;
      if (k.depth != h.depth) return Fault::bad_tuple_type;
      if (k.bits && h.maxval != 1) return Fault::bad_maxval;
      h.alpha = k.alpha;
      return Fault::none;
    }
    return Fault::bad_tuple_type;
  }

  Fault read_pam(Header& h) {
    if (in_.get() != '\n') return Fault::not_pnm;
    int width = -1, height = -1, depth = -1, maxval = -1;
    std::string_view tuple_type;
    char tuple_type_bytes[64];
    for (;;) {
      std::string_view line;
      if (const Fault f = read_pam_line(line); f != Fault::none) return f;
      if (line == "ENDHDR") break;
      const std::size_t gap = line.find_first_of(" \t");
      const std::string_view key = head(line, gap);
      std::string_view value = tail(line, gap);
      value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
      int* field = key == "WIDTH"    ? &width
                   : key == "HEIGHT" ? &height
                   : key == "DEPTH"  ? &depth
                   : key == "MAXVAL" ? &maxval
                                     : nullptr;
      if (field) {
        if (!pam_number(value, *field)) return Fault::bad_pam_line;
      } else if (key == "TUPLTYPE") {
        if (value.size() > sizeof tuple_type_bytes) return Fault::bad_tuple_type;
        std::copy(value.begin(), value.end(), tuple_type_bytes);
        tuple_type = std::string_view(tuple_type_bytes, value.size());
      } else {
        return Fault::bad_pam_line;
      }
    }
    if (width < 0 || height < 0 || depth < 0 || maxval < 0) return Fault::missing_pam_field;
    h.width = width;
    h.height = height;
    h.depth = depth;
    h.maxval = maxval;
    if (h.width <= 0 || h.height <= 0) return Fault::bad_size;
    if (h.maxval <= 0 || h.maxval > 65535) return Fault::bad_maxval;
    return apply_tuple_type(tuple_type, h);
  }

  const TclStubs& tcl_;
  Input& in_;
  Sink& sink_;
  char pam_line_[256];
};

}  // namespace lumbrel::photoformat
