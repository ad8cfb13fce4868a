// What the line readers share about a piece: the text that one fgets call
// stored, up to its first NUL byte.
#pragma once

#include <cstdio>
#include <cstring>
#include <string_view>

namespace lumbrel {

// Whether the piece ends its line. A piece cut at the buffer's end, at end of
// input or at a NUL byte does not; neither does an empty piece, which has no
// last byte to tell, so nothing before the buffer is ever read.
constexpr bool ends_line(std::string_view piece) { return !piece.empty() && piece.back() == '\n'; }

struct Piece {
  std::string_view text;  // up to the first NUL byte
  std::size_t bytes;      // read from the stream, NUL bytes included; 0 at the end of input
};

// One fgets call that also tells how many bytes it read, which the text does
// not when the input holds NUL bytes. The buffer is filled with another byte
// first, so the last NUL byte in it is the one that ends the piece.
inline Piece read_piece(char* line, int len, std::FILE* fp) {
  std::memset(line, '\n', static_cast<std::size_t>(len));
  if (!std::fgets(line, len, fp)) return {{}, 0};
  const auto* end = static_cast<const char*>(memrchr(line, '\0', static_cast<std::size_t>(len)));
  return {std::string_view(line), static_cast<std::size_t>(end - line)};
}

}  // namespace lumbrel
