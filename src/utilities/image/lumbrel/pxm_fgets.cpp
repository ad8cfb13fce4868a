// Header line reader of the read commands: free comments go to the comment
// text, "#name= value" comments into a Tcl array, and the next other line is
// handed back.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "header_line.h"
#include "host_tcl.h"
#include "line_pieces.h"
#include "lumbrel.h"
#include "tcl_result.h"

namespace {

using lumbrel::ends_line;
using lumbrel::HeaderLine;
using lumbrel::kMostCommentBytes;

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

std::size_t length_of(const TclStubs& tcl, Tcl_Obj* obj) {
  lumbrel::TclSize length = 0;
  tcl.tcl_GetStringFromObj(obj, &length);
  return static_cast<std::size_t>(length);
}

// Where free comment text goes: the result of an interpreter, or nowhere.
struct CommentText {
  const TclStubs* tcl;  // null: the text is dropped
  Tcl_Interp* interp;

  // False, with nothing appended, when the text would take the result past
  // the bound.
  bool append(const char* text) const {
    if (!tcl) return true;
    if (length_of(*tcl, tcl->tcl_GetObjResult(interp)) + std::strlen(text) > kMostCommentBytes)
      return false;
    lumbrel::append_result(*tcl, interp, text);
    return true;
  }
};

// Where assignments go: the elements of an array, or nowhere.
struct Assignments {
  const TclStubs* tcl;  // null: assignment comments are free comments
  Tcl_Interp* interp;
  const char* array;
};

// Appends the rest of a cut assignment line to value, so that a long value
// comes back whole and no part of it is read as a header line. The name is
// moved to the front of the buffer and the rest read behind it; the name
// ends before the "=" of the first piece, so at least two bytes remain for
// each read.
HeaderLine gather_rest_of_value(char* line, int len, std::FILE* fp, const TclStubs& tcl,
                                Tcl_Obj* value, std::string_view name, bool value_started) {
  std::memmove(line, name.data(), name.size());
  line[name.size()] = '\0';
  char* rest = line + name.size() + 1;
  const int rest_len = len - static_cast<int>(name.size()) - 1;
  for (;;) {
    if (!std::fgets(rest, rest_len, fp)) return HeaderLine::end_of_input;
    const std::string_view piece(rest);
    std::string_view more = without_newline(value_started ? piece : skip_spaces(piece));
    if (!more.empty()) {
      value_started = true;
      if (length_of(tcl, value) + more.size() > kMostCommentBytes)
        return HeaderLine::comments_too_long;
      tcl.tcl_AppendToObj(value, more.data(), static_cast<lumbrel::TclSize>(more.size()));
    }
    if (ends_line(piece)) return HeaderLine::line;
  }
}

// Sets the element that "#name= value" of the piece names, whose name starts
// at name_start and whose separator is at eq. The element is set once, to
// the whole value, so that its write traces run once for the line. Gives
// HeaderLine::line when reading goes on.
HeaderLine assign(char* line, int len, std::FILE* fp, const Assignments& to, std::string_view piece,
                  std::size_t name_start, std::size_t eq) {
  const TclStubs& tcl = *to.tcl;
  std::string_view name(line + name_start, eq - name_start);
  name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
  const std::string_view value =
      without_newline(skip_spaces(std::string_view(line + eq + 1, piece.size() - eq - 1)));

  line[name_start + name.size()] = '\0';
  if (ends_line(piece)) {
    line[value.data() - line + value.size()] = '\0';
    tcl.tcl_SetVar2(to.interp, to.array, name.data(), value.data(), kAssignFlags);
    return HeaderLine::line;
  }
  const lumbrel::Held whole(
      tcl, tcl.tcl_NewStringObj(value.data(), static_cast<lumbrel::TclSize>(value.size())));
  const HeaderLine rest =
      gather_rest_of_value(line, len, fp, tcl, whole.get(), name, !value.empty());
  // The end of input ends the line, and so the value, too.
  if (rest != HeaderLine::comments_too_long)
    tcl.tcl_SetVar2Ex(to.interp, to.array, line, whole.get(), kAssignFlags);
  return rest;
}

}  // namespace

namespace lumbrel {

HeaderLine read_header_line(char* line, int len, std::FILE* fp, Tcl_Interp* cmts,
                            Tcl_Interp* interp, const char* aa) {
  // With room for no byte fgets yields an empty piece without reading, and
  // the search for a header line would never end.
  if (!line || !fp || len < 2) return HeaderLine::end_of_input;
  const CommentText comments{cmts ? tcl_of(cmts) : nullptr, cmts};
  const Assignments assignments{interp && aa ? tcl_of(interp) : nullptr, interp, aa};
  if ((cmts && !comments.tcl) || (interp && aa && !assignments.tcl))
    return HeaderLine::end_of_input;

  bool incomment = false;
  while (std::fgets(line, len, fp)) {
    const std::string_view piece(line);
    if (incomment) {
      if (!comments.append(line)) return HeaderLine::comments_too_long;
    } else if (piece.starts_with('#')) {
      const std::size_t name_start = piece.find_first_not_of(' ', 1);
      const std::size_t eq =
          name_start == std::string_view::npos ? name_start : piece.find('=', name_start + 1);
      if (eq != std::string_view::npos && assignments.tcl) {
        const HeaderLine assigned = assign(line, len, fp, assignments, piece, name_start, eq);
        if (assigned != HeaderLine::line) return assigned;
        continue;
      }
      if (!comments.append(name_start == std::string_view::npos ? "" : line + name_start))
        return HeaderLine::comments_too_long;
    } else if (piece.starts_with('\n')) {
      continue;
    } else {
      return HeaderLine::line;
    }
    // A piece that does not end its line leaves the comment line open.
    incomment = !ends_line(piece);
  }
  return HeaderLine::end_of_input;
}

}  // namespace lumbrel

extern "C" LUMBREL_API char* pxm_fgets(char* line, int len, std::FILE* fp, Tcl_Interp* cmts,
                                       Tcl_Interp* interp, const char* aa) noexcept {
  return lumbrel::read_header_line(line, len, fp, cmts, interp, aa) == lumbrel::HeaderLine::line
             ? line
             : nullptr;
}
