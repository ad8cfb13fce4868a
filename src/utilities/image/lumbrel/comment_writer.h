// The header comment lines that the writers make, over any sink: a stream
// for the write commands, memory for a writer that builds its file there.
// A sink is called with the bytes to append, sink(std::string_view). Texts,
// names and values are Tcl strings and go out as UTF-8.
#pragma once

#include <cstdio>
#include <string_view>

#include "comment_line.h"
#include "header_text.h"

namespace lumbrel {

// Appends to a stream whose lock the caller holds.
struct StreamSink {
  std::FILE* fp;
  void operator()(std::string_view bytes) const { fwrite_unlocked(bytes.data(), 1, bytes.size(), fp); }
};

// Writes text into the comment line begun before it. A newline in the text
// would end that line early, so each one begins a comment line of its own:
// every header line written starts with "#".
template <class Sink>
void put_continued(Sink& sink, std::string_view text) {
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n')) {
    encode_utf8(slice(text, 0, nl + 1), sink);
    sink(std::string_view("#", 1));
    text.remove_prefix(nl + 1);
  }
  encode_utf8(text, sink);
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
