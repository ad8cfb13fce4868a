// The rules for header comments that the format shares with the read
// commands, so that a file means the same through either door: the bounds
// on a header and the split of a comment line into free text or a
// "name = value" assignment.
#pragma once

#include <cstddef>
#include <string_view>

#include "header_line.h"
#include "host_tcl.h"

namespace lumbrel::photoformat {

// Every byte of a header counts toward this bound.
inline constexpr long long kMostHeaderBytes = static_cast<long long>(kMostCommentBytes);
// Each assignment line costs an element of the caller's array or dict.
inline constexpr int kMostAssignmentLines = 65536;

// The first n bytes of text, or all of it; the bytes from n on, or none.
// Unlike substr these never throw, which a build without exceptions
// could not catch.
constexpr std::string_view head(std::string_view text, std::size_t n) {
  return std::string_view(text.data(), n < text.size() ? n : text.size());
}
constexpr std::string_view tail(std::string_view text, std::size_t n) {
  return n < text.size() ? std::string_view(text.data() + n, text.size() - n)
                         : std::string_view(text.data() + text.size(), 0);
}

struct CommentLine {
  std::string_view text;  // the line after "#" and its leading spaces
  bool assignment;
  std::string_view name, value;
};

// A comment line, given as the bytes after its "#" without the newline. As
// the read commands have it: the name starts at the first non-space and
// ends before the first "=" after it, less trailing spaces; the value
// starts after the "=" and its spaces.
constexpr CommentLine split_comment(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  const std::string_view text = tail(line, start);
  const std::size_t eq = text.empty() ? std::string_view::npos : text.find('=', 1);
  if (eq == std::string_view::npos) return {text, false, {}, {}};
  std::string_view name = head(text, eq);
  name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
  std::string_view value = tail(text, eq + 1);
  const std::size_t value_start = value.find_first_not_of(' ');
  value.remove_prefix(value_start == std::string_view::npos ? value.size() : value_start);
  return {text, true, name, value};
}

// Header bytes as a Tcl value: one place, so that the format decodes them
// as the commands do.
inline Tcl_Obj* header_text(const TclStubs& tcl, std::string_view bytes) {
  return tcl.tcl_NewStringObj(bytes.data(), static_cast<TclSize>(bytes.size()));
}
inline void append_header_text(const TclStubs& tcl, Tcl_Obj* obj, std::string_view bytes) {
  tcl.tcl_AppendToObj(obj, bytes.data(), static_cast<TclSize>(bytes.size()));
}

}  // namespace lumbrel::photoformat
