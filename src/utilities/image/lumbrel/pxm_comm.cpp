// Header comment writer of the write commands: "#name= value" for each
// element of the arrays named by the leading output options, then "#line"
// for each line of each comment text, in the form the header line reader
// takes back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "comment_writer.h"
#include "host_tcl.h"
#include "lumbrel.h"

namespace {

using lumbrel::Held;
using lumbrel::StreamSink;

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

// Writes the elements that Tcl's array names lists for the array, in its
// order. The name goes to Tcl as one word of its own, so nothing in it is
// read as script. The list is cut at its spaces, not parsed: a name that Tcl
// had to quote is looked up quoted and, as a rule, finds nothing.
void put_array(StreamSink& sink, const TclStubs& tcl, Tcl_Interp* interp, const char* array) {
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
      lumbrel::put_assignment_comment(sink, element, value);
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
  StreamSink sink{picfp};
  int i = 0;
  for (; i < argc && is_output_option(argv[i]); i += 2) {
    if (i + 1 < argc) put_array(sink, *tcl, interp, argv[i + 1]);
    // Neither the names nor a failed evaluation's message stay behind.
    tcl->tcl_ResetResult(interp);
  }
  for (; i < argc; ++i) lumbrel::put_free_comments(sink, argv[i]);
}
