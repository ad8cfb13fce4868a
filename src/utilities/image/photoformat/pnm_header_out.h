// The header that a photo format write puts before the samples: the magic
// line, the header comments and the size lines, gathered in memory so that
// a file gets it in one write and a string write knows its length before it
// sizes the byte array. Everything here has internal linkage.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "comment_writer.h"
#include "host_tcl.h"
#include "pnm_samples.h"

namespace lumbrel::photoformat {
namespace {

// Bytes gathered in a Tcl dynamic string, freed with the owner; a sink of
// the comment writers.
class HeaderBytes {
 public:
  explicit HeaderBytes(const TclStubs& tcl) : tcl_(tcl) { tcl_.tcl_DStringInit(&text_); }
  HeaderBytes(const HeaderBytes&) = delete;
  HeaderBytes& operator=(const HeaderBytes&) = delete;
  ~HeaderBytes() { tcl_.tcl_DStringFree(&text_); }

  void operator()(std::string_view bytes) {
    tcl_.tcl_DStringAppend(&text_, bytes.data(), static_cast<TclSize>(bytes.size()));
  }
  std::string_view bytes() const { return {text_.string, static_cast<std::size_t>(text_.length)}; }

 private:
  const TclStubs& tcl_;
  Tcl_DString text_;
};

// The text of a Tcl value in Tcl's form, which the comment writers take.
std::string_view text_of(const TclStubs& tcl, Tcl_Obj* value) {
  TclSize length = 0;
  const char* text = tcl.tcl_GetStringFromObj(value, &length);
  return {text, static_cast<std::size_t>(length)};
}

// The metadata key that holds the free comment text, as Tk's GIF format
// names it.
constexpr std::string_view kCommentKey = "comment";

// Whether Tcl writes the name as a list element unchanged: writeppm finds
// an array element only under such a name, and so writes only those.
bool is_bare_list_element(const TclStubs& tcl, Tcl_Obj* name) {
  const Held list(tcl, tcl.tcl_NewListObj(1, &name));
  return text_of(tcl, list.get()) == text_of(tcl, name);
}

// One assignment for each key of the dictionary but the comment, in the
// dictionary's order, then its comment as free comments. False with Tcl's
// message in the result for a value that is no dictionary, which Tk passes
// on from -metadata unchecked.
bool put_metadata(const TclStubs& tcl, Tcl_Interp* interp, HeaderBytes& out, Tcl_Obj* metadata) {
  Tcl_DictSearch search;
  Tcl_Obj *key, *value, *comment = nullptr;
  int done = 1;
  if (tcl.tcl_DictObjFirst(interp, metadata, &search, &key, &value, &done) != TCL_OK) return false;
  for (; !done; tcl.tcl_DictObjNext(&search, &key, &value, &done)) {
    if (text_of(tcl, key) == kCommentKey)
      comment = value;
    else if (is_bare_list_element(tcl, key))
      put_assignment_comment(out, text_of(tcl, key), text_of(tcl, value));
  }
  tcl.tcl_DictObjDone(&search);
  if (comment) put_free_comments(out, text_of(tcl, comment));
  return true;
}

// The lines after the comments: the size and maximum value, and for PAM
// the depth and tuple type of Tk's pixels.
void put_size_lines(HeaderBytes& out, PnmType type, int width, int height) {
  char line[96];
  const int n = type == PnmType::pam
                    ? std::snprintf(line, sizeof line,
                                    "WIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\n"
                                    "TUPLTYPE RGB_ALPHA\nENDHDR\n",
                                    width, height)
                    : std::snprintf(line, sizeof line, "%d %d\n255\n", width, height);
  out({line, static_cast<std::size_t>(n)});
}

constexpr std::string_view magic_line(PnmType type) {
  return type == PnmType::ppm ? "P6\n" : type == PnmType::pgm ? "P5\n" : "P7\n";
}

// The whole header: the magic line, the metadata (null for none), the
// -comment texts as free comments, the size lines. False with the message
// in the result when the metadata is no dictionary.
bool put_header(const TclStubs& tcl, Tcl_Interp* interp, HeaderBytes& out,
                const FormatOptions& options, Tcl_Obj* metadata, const Tk_PhotoImageBlock& b) {
  out(magic_line(options.type));
  if (metadata && !put_metadata(tcl, interp, out, metadata)) return false;
  options.for_each_comment(tcl, [&](Tcl_Obj* text) { put_free_comments(out, text_of(tcl, text)); });
  put_size_lines(out, options.type, b.width, b.height);
  return true;
}

}  // namespace
}  // namespace lumbrel::photoformat
