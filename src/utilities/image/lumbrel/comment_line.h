// What a header comment line says: free text, or a name and a value. The
// rule alone, over bytes at hand, for every reader of header comments.
#pragma once

#include <string_view>

#include "text_view.h"

namespace lumbrel {

constexpr std::string_view skip_spaces(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  return text;
}

constexpr std::string_view without_newline(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

struct CommentLine {
  // After the "#" and the spaces behind it, newline included: the text that
  // the line gives as a free comment.
  std::string_view text;
  // From the first byte of text up to the first "=" after that byte, less
  // trailing spaces; empty when the line holds no such "=".
  std::string_view name;
  // Past that "=" and the spaces behind it, without the newline.
  std::string_view value;

  constexpr bool is_assignment() const { return !name.empty(); }
};

// Splits a comment line: line begins with its "#" and ends at its newline
// or where the bytes at hand end. Only spaces (not tabs) are skipped; spaces
// at the end of a value, and a carriage return, stay in it.
constexpr CommentLine split_comment(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ', 1);
  if (start == std::string_view::npos) return {slice(line, line.size()), {}, {}};
  CommentLine split{slice(line, start), {}, {}};
  const std::size_t eq = line.find('=', start + 1);
  if (eq == std::string_view::npos) return split;
  std::string_view name = slice(line, start, eq - start);
  name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
  split.name = name;
  split.value = without_newline(skip_spaces(slice(line, eq + 1)));
  return split;
}

}  // namespace lumbrel
