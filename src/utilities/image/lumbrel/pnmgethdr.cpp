// Reads a PNM header of any type: magic, size and maximum-value lines, with
// the comment lines before them gathered into the caller's bounded text.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "decimal.h"
#include "lumbrel.h"

namespace {

constexpr int kLineSize = 256;

// Where the comment text ends and how much room is left after it.
struct CommentRoom {
  char* end;
  int room;
};

// PnmFgets keeps its own accounting to itself, so the text is measured
// again between lines: the room is exactly what is left after its end.
void pass_gathered_text(CommentRoom& comments) {
  if (!comments.end) return;
  const std::size_t gathered = std::strlen(comments.end);
  comments.end += gathered;
  comments.room -= static_cast<int>(gathered);
}

char* next_line(char (&line)[kLineSize], std::FILE* fp, CommentRoom& comments) {
  char* got = PnmFgets(line, kLineSize, fp, comments.end, comments.room);
  pass_gathered_text(comments);
  return got;
}

// Width and height are stored one by one, as a "%d%d" scan stores them.
bool scan_size(std::string_view text, int* wp, int* hp) {
  int value = 0;
  if (!lumbrel::scan_int(text, value)) return false;
  *wp = value;
  if (!lumbrel::scan_int(text, value)) return false;
  *hp = value;
  return true;
}

bool scan_maximum(std::string_view text, int* pmax) {
  int value = 0;
  if (!lumbrel::scan_int(text, value)) return false;
  *pmax = value;
  return true;
}

}  // namespace

// Returns the character after "P" as a signed character code, so a NUL there
// reads as failure; comment text gathered and values scanned before a
// failure stay where they were put.
extern "C" LUMBREL_API int PnmReadHeader(std::FILE* fp, int* wp, int* hp, int* pmax, char* cmts,
                                         int clen) noexcept {
  if (!fp || !wp || !hp || !pmax) return 0;
  if (cmts) *cmts = '\0';
  CommentRoom comments{cmts, clen};
  char line[kLineSize];

  if (!next_line(line, fp, comments) || line[0] != 'P') return 0;
  // The piece holds at least the "P" and its NUL, so line[1] is always read.
  const int type = static_cast<signed char>(line[1]);
  if (!next_line(line, fp, comments) || !scan_size(line, wp, hp)) return 0;
  if (!next_line(line, fp, comments) || !scan_maximum(line, pmax)) return 0;
  return type;
}
