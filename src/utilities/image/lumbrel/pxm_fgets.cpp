// Header line reader of the read commands: free comments go to the comment
// text, "#name= value" comments into a Tcl array, and the next other line is
// handed back.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host_tcl.h"
#include "line_pieces.h"
#include "lumbrel.h"
#include "tcl_result.h"

namespace {

using lumbrel::ends_line;

constexpr int kAssignFlags = TCL_LEAVE_ERR_MSG;

std::string_view skip_spaces(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  return text;
}

std::string_view without_newline(std::string_view text) {
  if (ends_line(text)) text.remove_suffix(1);
  return text;
}

void append_comment(Tcl_Interp* cmts, const char* text) {
  if (cmts) lumbrel::append_result(cmts, text);
}

// Appends the rest of a cut assignment line to the element's value, so a
// long value comes back whole and no part of it is read as a header line.
// The name is moved to the front of the buffer and the rest is read behind
// it; the name ends before the "=" of the first piece, so at least two
// bytes remain for each read. False at end of input.
bool append_rest_of_value(char* line, int len, std::FILE* fp, Tcl_Interp* interp, const char* aa,
                          std::string_view name, bool value_started) {
  std::memmove(line, name.data(), name.size());
  line[name.size()] = '\0';
  char* rest = line + name.size() + 1;
  const int rest_len = len - static_cast<int>(name.size()) - 1;
  for (;;) {
    if (!std::fgets(rest, rest_len, fp)) return false;
    const std::string_view piece(rest);
    const bool line_ends = ends_line(piece);
    std::string_view more = value_started ? piece : skip_spaces(piece);
    more = without_newline(more);
    if (!more.empty()) {
      value_started = true;
      rest[more.data() - rest + more.size()] = '\0';
      Tcl_SetVar2(interp, aa, line, more.data(), kAssignFlags | TCL_APPEND_VALUE);
    }
    if (line_ends) return true;
  }
}

// Stores "#name= value" of the piece, whose name starts at name_start and
// whose separator is at eq. False at end of input inside a cut line.
bool assign(char* line, int len, std::FILE* fp, Tcl_Interp* interp, const char* aa,
            std::string_view piece, std::size_t name_start, std::size_t eq) {
  std::string_view name(line + name_start, eq - name_start);
  name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
  const std::string_view value =
      without_newline(skip_spaces(std::string_view(line + eq + 1, piece.size() - eq - 1)));

  const bool whole_line = ends_line(piece);
  line[name_start + name.size()] = '\0';
  line[value.data() - line + value.size()] = '\0';
  Tcl_SetVar2(interp, aa, name.data(), value.data(), kAssignFlags);
  if (whole_line) return true;
  return append_rest_of_value(line, len, fp, interp, aa, name, !value.empty());
}

}  // namespace

extern "C" LUMBREL_API char* pxm_fgets(char* line, int len, std::FILE* fp, Tcl_Interp* cmts,
                                       Tcl_Interp* interp, const char* aa) noexcept {
  bool incomment = false;
  while (std::fgets(line, len, fp)) {
    const std::string_view piece(line);
    if (incomment) {
      append_comment(cmts, line);
    } else if (piece.starts_with('#')) {
      const std::size_t name_start = piece.find_first_not_of(' ', 1);
      const std::size_t eq =
          name_start == std::string_view::npos ? name_start : piece.find('=', name_start + 1);
      if (eq != std::string_view::npos && interp && aa) {
        if (!assign(line, len, fp, interp, aa, piece, name_start, eq)) return nullptr;
        continue;
      }
      append_comment(cmts, name_start == std::string_view::npos ? "" : line + name_start);
    } else if (piece.starts_with('\n')) {
      continue;
    } else {
      return line;
    }
    // A piece that does not end its line leaves the comment line open.
    incomment = !ends_line(piece);
  }
  return nullptr;
}
