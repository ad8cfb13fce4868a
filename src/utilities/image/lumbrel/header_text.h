// Header bytes and Tcl strings. A header carries no encoding: older files
// hold Latin-1, newer ones UTF-8, some a mix. Read, every well-formed UTF-8
// sequence is its character and every other byte the ISO 8859-1 character
// of its value, the same under every Tcl, so that the string is always one
// that Tcl can print and convert. Written, a Tcl string goes out as UTF-8.
// A UTF-8 header so comes back byte for byte; a Latin-1 one as UTF-8.
//
// Tcl's own "utf-8" encoding does not serve: Tcl 9 reads a lone byte 0x80
// as the euro sign (or fails, or gives U+FFFD, by profile), and Tcl 8.6
// takes surrogates and overlong forms as characters.
//
// The converters hand their output in pieces to emit(std::string_view); the
// emitters below append to a Tcl value or dynamic string.
#pragma once

#include <cstddef>
#include <string_view>

#include "host_tcl.h"
#include "text_view.h"

namespace lumbrel {

// The length of the well-formed UTF-8 sequence at the front of bytes (1 to
// 4, a NUL byte included); 0 when its first bytes begin none; kUnfinished
// when bytes end inside a sequence that more bytes could complete.
inline constexpr int kUnfinished = -1;

constexpr int utf8_sequence(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = at(0);
  if (lead < 0x80) return 1;
  int length = 0;
  // The range of the second byte; the rest are 80-BF. These ranges leave out
  // overlong forms, surrogates and whatever lies past U+10FFFF.
  unsigned low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) return kUnfinished;
    const unsigned next = at(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

namespace header_text_detail {

// Tcl 8.6 holds a character past U+FFFF as a surrogate pair, each half in
// three bytes; Tcl 9 as its own four bytes.
inline constexpr bool kPairsAstral = TCL_UTF_MAX < 4;

// The Tcl form of one well-formed sequence that is not a plain byte.
template <class Emit>
void emit_sequence(std::string_view sequence, Emit& emit) {
  if (sequence.size() == 1) {
    // NUL, which Tcl holds as C0 80 so that its strings hold no NUL byte.
    emit(std::string_view("\xC0\x80", 2));
  } else if (sequence.size() == 4 && kPairsAstral) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    const unsigned code = ((at(0) & 0x07u) << 18 | (at(1) & 0x3Fu) << 12 | (at(2) & 0x3Fu) << 6 |
                           (at(3) & 0x3Fu)) -
                          0x10000u;
    const unsigned halves[2] = {0xD800u | code >> 10, 0xDC00u | (code & 0x3FFu)};
    char pair[6];
    for (int h = 0; h < 2; ++h) {
      pair[3 * h] = static_cast<char>(0xE0u | halves[h] >> 12);
      pair[3 * h + 1] = static_cast<char>(0x80u | (halves[h] >> 6 & 0x3Fu));
      pair[3 * h + 2] = static_cast<char>(0x80u | (halves[h] & 0x3Fu));
    }
    emit(std::string_view(pair, 6));
  } else {
    emit(sequence);
  }
}

// The ISO 8859-1 character of a byte from 80 to FF.
template <class Emit>
void emit_latin1(char byte, Emit& emit) {
  const auto value = static_cast<unsigned char>(byte);
  const char character[2] = {static_cast<char>(0xC0u | value >> 6),
                             static_cast<char>(0x80u | (value & 0x3Fu))};
  emit(std::string_view(character, 2));
}

}  // namespace header_text_detail

// Header bytes to a Tcl string, in pieces as they are read: a sequence that
// one piece ends inside is held back until the next completes it, so that a
// character cut by a buffer's end still comes out whole.
class HeaderTextDecoder {
 public:
  template <class Emit>
  void decode(std::string_view bytes, Emit&& emit) {
    if (held_size_ > 0) bytes = complete_held(bytes, emit);
    std::size_t run = 0;  // the start of bytes that go out as they are
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char byte = static_cast<unsigned char>(bytes[i]);
      const int length = byte != 0 && byte < 0x80 ? 1 : utf8_sequence(slice(bytes, i));
      if (length == kUnfinished) {
        hold(slice(bytes, i));
        break;
      }
      if (byte != 0 && length > 0 && (length < 4 || !header_text_detail::kPairsAstral)) {
        i += static_cast<std::size_t>(length);
        continue;
      }
      if (run < i) emit(slice(bytes, run, i - run));
      if (length == 0) {
        header_text_detail::emit_latin1(bytes[i], emit);
        ++i;
      } else {
        header_text_detail::emit_sequence(slice(bytes, i, static_cast<std::size_t>(length)), emit);
        i += static_cast<std::size_t>(length);
      }
      run = i;
    }
    if (run < i) emit(slice(bytes, run, i - run));
  }

  // Ends the text: bytes held back, which nothing now completes, are each
  // the ISO 8859-1 character of their value.
  template <class Emit>
  void finish(Emit&& emit) {
    for (std::size_t i = 0; i < held_size_; ++i) header_text_detail::emit_latin1(held_[i], emit);
    held_size_ = 0;
  }

 private:
  void hold(std::string_view bytes) {
    for (char byte : bytes) held_[held_size_++] = byte;
  }

  // Emits the character that the held bytes begin, taking what it needs from
  // the front of bytes, and gives the bytes that remain.
  template <class Emit>
  std::string_view complete_held(std::string_view bytes, Emit& emit) {
    char joined[4];
    std::size_t size = 0;
    for (; size < held_size_; ++size) joined[size] = held_[size];
    for (std::size_t i = 0; size < sizeof joined && i < bytes.size(); ++i) joined[size++] = bytes[i];
    const std::size_t held = held_size_;
    held_size_ = 0;
    const int length = utf8_sequence(std::string_view(joined, size));
    if (length == kUnfinished) {
      hold(std::string_view(joined, size));
      return slice(bytes, bytes.size());
    }
    if (length > 0) {
      header_text_detail::emit_sequence(std::string_view(joined, static_cast<std::size_t>(length)),
                                        emit);
      return slice(bytes, static_cast<std::size_t>(length) - held);
    }
    // The held bytes are a lead byte and continuation bytes, none of which
    // can begin a sequence of its own.
    for (std::size_t i = 0; i < held; ++i) header_text_detail::emit_latin1(joined[i], emit);
    return bytes;
  }

  char held_[4] = {};
  std::size_t held_size_ = 0;
};

// A whole header text to its Tcl string.
template <class Emit>
void decode_header_text(std::string_view bytes, Emit&& emit) {
  HeaderTextDecoder decoder;
  decoder.decode(bytes, emit);
  decoder.finish(emit);
}

// A Tcl string to UTF-8: Tcl's NUL (C0 80) as the NUL byte, and a surrogate
// pair, as Tcl 8.6 holds a character past U+FFFF, as that character's four
// bytes. Everything else is UTF-8 already.
template <class Emit>
void encode_utf8(std::string_view text, Emit&& emit) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto is_half = [&](std::size_t i, unsigned first, unsigned last) {
    return i + 2 < text.size() && at(i) == 0xED && at(i + 1) >= first && at(i + 1) <= last &&
           (at(i + 2) & 0xC0u) == 0x80u;
  };
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (at(i) == 0xC0 && i + 1 < text.size() && at(i + 1) == 0x80) {
      if (run < i) emit(slice(text, run, i - run));
      emit(std::string_view("", 1));
      i += 2;
    } else if (is_half(i, 0xA0, 0xAF) && is_half(i + 3, 0xB0, 0xBF)) {
      if (run < i) emit(slice(text, run, i - run));
      const unsigned high = (at(i + 1) & 0x0Fu) << 6 | (at(i + 2) & 0x3Fu);
      const unsigned low = (at(i + 4) & 0x0Fu) << 6 | (at(i + 5) & 0x3Fu);
      const unsigned code = 0x10000u + (high << 10 | low);
      const char utf8[4] = {static_cast<char>(0xF0u | code >> 18),
                            static_cast<char>(0x80u | (code >> 12 & 0x3Fu)),
                            static_cast<char>(0x80u | (code >> 6 & 0x3Fu)),
                            static_cast<char>(0x80u | (code & 0x3Fu))};
      emit(std::string_view(utf8, 4));
      i += 6;
    } else {
      ++i;
      continue;
    }
    run = i;
  }
  if (run < text.size()) emit(slice(text, run));
}

// Emitters.

// Appends to an unshared Tcl value.
struct AppendToObj {
  const TclStubs& tcl;
  Tcl_Obj* obj;
  void operator()(std::string_view piece) const {
    tcl.tcl_AppendToObj(obj, piece.data(), static_cast<TclSize>(piece.size()));
  }
};

// Appends to a Tcl dynamic string, which holds bytes of any value.
struct AppendToDString {
  const TclStubs& tcl;
  Tcl_DString* string;
  void operator()(std::string_view piece) const {
    tcl.tcl_DStringAppend(string, piece.data(), static_cast<TclSize>(piece.size()));
  }
};

// Appends to the interpreter's result, as Tcl_AppendResult does: a shared
// result is copied first.
struct AppendToResult {
  const TclStubs& tcl;
  Tcl_Interp* interp;
  void operator()(std::string_view piece) const {
    Tcl_Obj* result = tcl.tcl_GetObjResult(interp);
    if (result->refCount > 1) {
      result = tcl.tcl_DuplicateObj(result);
      tcl.tcl_SetObjResult(interp, result);
    }
    tcl.tcl_AppendToObj(result, piece.data(), static_cast<TclSize>(piece.size()));
  }
};

}  // namespace lumbrel
