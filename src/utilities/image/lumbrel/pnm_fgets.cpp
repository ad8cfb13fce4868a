// Line reader for programs that handle PNM headers themselves: comment lines
// are gathered into the caller's bounded text, blank lines are skipped, and
// the next other line is handed back.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "line_pieces.h"
#include "lumbrel.h"

namespace {

using lumbrel::ends_line;

// The caller's comment text, growing at its end into room bytes.
struct CommentText {
  char* end;
  int room;
};

CommentText comment_text(char* cmts, int clen) {
  return {cmts ? cmts + std::strlen(cmts) : nullptr, clen};
}

// Appends shown, the part of a piece of measured length bytes that the text
// keeps. The test is strict and counts the whole piece, "#" and skipped
// spaces included, so the text and its NUL never pass the room given.
void gather(CommentText& text, std::string_view shown, std::size_t measured) {
  if (!text.end || text.room <= 0 || measured >= static_cast<std::size_t>(text.room)) return;
  std::memcpy(text.end, shown.data(), shown.size());
  text.end += shown.size();
  *text.end = '\0';
  text.room -= static_cast<int>(measured);
}

std::string_view after_hash_and_spaces(std::string_view piece) {
  const std::size_t start = piece.find_first_not_of(' ', 1);
  piece.remove_prefix(start == std::string_view::npos ? piece.size() : start);
  return piece;
}

}  // namespace

extern "C" LUMBREL_API char* PnmFgets(char* line, int len, std::FILE* fp, char* cmts,
                                      int clen) noexcept {
  // With room for no character fgets yields an empty piece without reading,
  // and the search for a header line would never end.
  if (!line || !fp || len < 2) return nullptr;
  CommentText text = comment_text(cmts, clen);
  bool incomment = false;
  while (std::fgets(line, len, fp)) {
    const std::string_view piece(line);
    if (incomment) {
      gather(text, piece, piece.size());
    } else if (piece.starts_with('#')) {
      gather(text, after_hash_and_spaces(piece), piece.size());
    } else if (piece.starts_with('\n')) {
      continue;
    } else {
      return line;
    }
    // Set after every comment piece, gathered or not, so that the rest of a
    // long comment line is never taken for a header line.
    incomment = !ends_line(piece);
  }
  return nullptr;
}
