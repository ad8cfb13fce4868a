// Reader of parameter streams: hands back the next data line and passes over
// blank lines and "#" comment lines, however long they are.
#include <cstdio>
#include <string_view>

#include "line_pieces.h"
#include "lumbrel.h"

namespace {

using lumbrel::ends_line;

// Only the space and the tab are blanks here; a carriage return belongs to
// the line like any other character.
constexpr std::string_view kBlanks = " \t";

}  // namespace

// A data line longer than len - 2 characters comes back in pieces, each taken
// as a line of its own; ParamReadFile joins such lines itself.
extern "C" LUMBREL_API char* ParamFgets(char* line, int len, std::FILE* fp) noexcept {
  // With room for no character fgets yields an empty piece without reading,
  // and the search for a data line would never end.
  if (!line || !fp || len < 2) return nullptr;
  bool incomment = false;
  while (std::fgets(line, len, fp)) {
    const std::string_view piece(line);
    if (!incomment) {
      const std::size_t first = piece.find_first_not_of(kBlanks);
      if (first == std::string_view::npos || piece[first] == '\n') continue;
      if (piece[first] != '#') return line + first;
    }
    // A comment that did not fit this read goes on in the next one.
    incomment = !ends_line(piece);
  }
  return nullptr;
}
