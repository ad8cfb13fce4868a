// The rules for header comments that the format shares with the read
// commands, so that a file means the same through either door: the bounds
// on a header, the split of a comment line into free text or a
// "name = value" assignment, and the decoding of header bytes.
#pragma once

#include <string_view>

#include "comment_line.h"
#include "header_bounds.h"
#include "header_text.h"
#include "host_tcl.h"
#include "text_view.h"

namespace lumbrel::photoformat {

// The bytes from n on, or none: slice within the view.
constexpr std::string_view tail(std::string_view text, std::size_t n) {
  return slice(text, n < text.size() ? n : text.size());
}

// The first n bytes of text, or all of it.
constexpr std::string_view head(std::string_view text, std::size_t n) { return slice(text, 0, n); }

// Header bytes appended to a Tcl value as the commands decode them.
inline void append_header_text(const TclStubs& tcl, Tcl_Obj* obj, std::string_view bytes) {
  decode_header_text(bytes, AppendToObj{tcl, obj});
}

inline Tcl_Obj* header_text(const TclStubs& tcl, std::string_view bytes) {
  Tcl_Obj* obj = tcl.tcl_NewObj();
  append_header_text(tcl, obj, bytes);
  return obj;
}

}  // namespace lumbrel::photoformat
