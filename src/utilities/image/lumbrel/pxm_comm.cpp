// Header comment writer of the write commands: "#name= value" for each
// element of the arrays named by the leading output options, then "#line"
// for each line of each comment text, in the form the header line reader
// takes back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host_tcl.h"
#include "lumbrel.h"

namespace {

using lumbrel::Held;

// Holds a stream's lock for as long as the owner lives.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* fp) : fp_(fp) { flockfile(fp_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;
  ~StreamLock() { funlockfile(fp_); }

 private:
  std::FILE* fp_;
};

// Any word that begins with the first four characters of "-output".
bool is_output_option(const char* word) { return std::strncmp(word, "-output", 4) == 0; }

std::string_view without_last_newline(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

// Writes text into the comment line begun before it. A newline in the text
// would end that line early, so each one begins a comment line of its own:
// every header line written starts with "#".
void put_continued(std::FILE* fp, std::string_view text) {
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n')) {
    fwrite_unlocked(text.data(), 1, nl + 1, fp);
    putc_unlocked('#', fp);
    text.remove_prefix(nl + 1);
  }
  fwrite_unlocked(text.data(), 1, text.size(), fp);
}

// "#name= value\n"; a final newline of the value begins no further line.
void put_element(std::FILE* fp, std::string_view name, std::string_view value) {
  putc_unlocked('#', fp);
  put_continued(fp, name);
  fputs_unlocked("= ", fp);
  put_continued(fp, without_last_newline(value));
  putc_unlocked('\n', fp);
}

// "#line\n" for each line of a non-empty text; a final newline begins no
// further line.
void put_text(std::FILE* fp, std::string_view text) {
  if (text.empty()) return;
  putc_unlocked('#', fp);
  put_continued(fp, without_last_newline(text));
  putc_unlocked('\n', fp);
}

// Writes the elements that Tcl's array names lists for the array, in its
// order. The name goes to Tcl as one word of its own, so nothing in it is
// read as script. The list is cut at its spaces, not parsed: a name that Tcl
// had to quote is looked up quoted and, as a rule, finds nothing.
void put_array(std::FILE* fp, const TclStubs& tcl, Tcl_Interp* interp, const char* array) {
  const Held command(tcl, tcl.tcl_NewStringObj("::array", -1));
  const Held operation(tcl, tcl.tcl_NewStringObj("names", -1));
  const Held name(tcl, tcl.tcl_NewStringObj(array, -1));
  Tcl_Obj* words[] = {command.get(), operation.get(), name.get()};
  if (tcl.tcl_EvalObjv(interp, 3, words, 0) != TCL_OK) return;
  // A read below may run a trace that replaces the result; the names stay.
  const Held names(tcl, tcl.tcl_GetObjResult(interp));
  lumbrel::TclSize length = 0;
  const char* text = tcl.tcl_GetStringFromObj(names.get(), &length);
  std::string_view rest(text, static_cast<std::size_t>(length));
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view element(rest.data(), end);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
    const Held key(
        tcl, tcl.tcl_NewStringObj(element.data(), static_cast<lumbrel::TclSize>(element.size())));
    if (const char* value = tcl.tcl_GetVar2(interp, array, tcl.tcl_GetString(key.get()), 0))
      put_element(fp, element, value);
  }
}

}  // namespace

extern "C" LUMBREL_API void pxn_PutComments(std::FILE* picfp, Tcl_Interp* interp, int argc,
                                            const char* argv[]) noexcept {
  if (!picfp || !interp) return;
  const TclStubs* tcl = lumbrel::tcl_of(interp);
  if (!tcl) return;
  // The stream is the caller's and may be shared with other threads; the
  // lines go out whole between their own writes.
  const StreamLock lock(picfp);
  int i = 0;
  for (; i < argc && is_output_option(argv[i]); i += 2) {
    if (i + 1 < argc) put_array(picfp, *tcl, interp, argv[i + 1]);
    // Neither the names nor a failed evaluation's message stay behind.
    tcl->tcl_ResetResult(interp);
  }
  for (; i < argc; ++i) put_text(picfp, argv[i]);
}
