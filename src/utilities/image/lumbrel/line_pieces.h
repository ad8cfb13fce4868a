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

// Reads pieces with fgets and tells how many bytes each really read, which
// the text does not when the input holds NUL bytes. The buffer is kept
// filled with another byte, so the last NUL byte in it is the one that ends
// the piece; only what the last read may have written is filled again.
class PieceReader {
 public:
  PieceReader(char* line, int len, std::FILE* fp)
      : line_(line), size_(static_cast<std::size_t>(len)), fp_(fp), written_(size_) {}

  Piece next() {
    std::memset(line_, kFill, written_);
    written_ = 0;
    if (!std::fgets(line_, static_cast<int>(size_), fp_)) return {{}, 0};
    const std::string_view text(line_);
    std::size_t bytes = text.size();
    // Only a piece that ends short of both its newline and the buffer's end
    // can have been cut at a NUL byte.
    if (!ends_line(text) && bytes + 1 < size_)
      bytes = static_cast<std::size_t>(static_cast<const char*>(memrchr(line_, '\0', size_)) - line_);
    written_ = bytes + 1;
    return {text, bytes};
  }

 private:
  static constexpr char kFill = '\n';
  char* line_;
  std::size_t size_;
  std::FILE* fp_;
  std::size_t written_;  // the bytes to fill again before the next read
};

}  // namespace lumbrel
