// What the line readers share about a piece: the text that one fgets call
// stored, up to its first NUL byte.
#pragma once

#include <string_view>

namespace lumbrel {

// Whether the piece ends its line. A piece cut at the buffer's end, at end of
// input or at a NUL byte does not; neither does an empty piece, which has no
// last byte to tell, so nothing before the buffer is ever read.
constexpr bool ends_line(std::string_view piece) { return !piece.empty() && piece.back() == '\n'; }

}  // namespace lumbrel
