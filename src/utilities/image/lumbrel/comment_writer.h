// The header comment lines that the writers make, over any sink: a stream
// for the write commands, memory for a writer that builds its file there.
// A sink is called with the bytes to append, sink(std::string_view). Texts,
// names and values are Tcl strings and go out as UTF-8, less NUL characters.
#pragma once

#include <cstdio>
#include <string_view>

#include "comment_line.h"
#include "header_text.h"

namespace lumbrel {

// Appends to a stream whose lock the caller holds.
struct StreamSink {
  std::FILE* fp;
  void operator()(std::string_view bytes) const {
    fwrite_unlocked(bytes.data(), 1, bytes.size(), fp);
  }
};

// The UTF-8 of a Tcl string less its NUL characters. A NUL byte ends a
// header line's text for the readers, which then take the next header line
// (the size line, say) for the rest of the comment.
template <class Sink>
void put_without_nul(Sink& sink, std::string_view text) {
  encode_utf8(text, [&sink](std::string_view bytes) {
    for (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos;
         nul = bytes.find('\0')) {
      if (nul > 0) sink(slice(bytes, 0, nul));
      bytes.remove_prefix(nul + 1);
    }
    if (!bytes.empty()) sink(bytes);
  });
}

// Writes text into the comment line begun before it. A newline in the text
// would end that line early, so each one begins a comment line of its own:
// every header line written starts with "#".
template <class Sink>
void put_continued(Sink& sink, std::string_view text) {
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n')) {
    put_without_nul(sink, slice(text, 0, nl + 1));
    sink(std::string_view("#", 1));
    text.remove_prefix(nl + 1);
  }
  put_without_nul(sink, text);
}

// "#name= value\n", the form that header readers take back as an
// assignment; a final newline of the value begins no further line.
template <class Sink>
void put_assignment_comment(Sink& sink, std::string_view name, std::string_view value) {
  sink(std::string_view("#", 1));
  put_continued(sink, name);
  sink(std::string_view("= ", 2));
  put_continued(sink, without_newline(value));
  sink(std::string_view("\n", 1));
}

// "#line\n" for each line of a non-empty text; a final newline begins no
// further line.
template <class Sink>
void put_free_comments(Sink& sink, std::string_view text) {
  if (text.empty()) return;
  sink(std::string_view("#", 1));
  put_continued(sink, without_newline(text));
  sink(std::string_view("\n", 1));
}

}  // namespace lumbrel
