// The interpreter's result as the commands use it: messages are appended in
// pieces, and the comment text gathered so far survives a Tk call that
// replaces the result with a message of its own.
#pragma once

#include "host_tcl.h"

namespace lumbrel {

template <class... Pieces>
void append_result(Tcl_Interp* interp, Pieces... pieces) {
  Tcl_AppendResult(interp, pieces..., static_cast<const char*>(nullptr));
}

// Holds a reference to the result as it stands at construction.
class KeptResult {
 public:
  explicit KeptResult(Tcl_Interp* interp) : interp_(interp), kept_(Tcl_GetObjResult(interp)) {
    Tcl_IncrRefCount(kept_);
  }
  KeptResult(const KeptResult&) = delete;
  KeptResult& operator=(const KeptResult&) = delete;
  ~KeptResult() { Tcl_DecrRefCount(kept_); }

  // After a failed call that set a message of its own: the kept result
  // followed by that message.
  void put_back_before_message() {
    Tcl_Obj* message = Tcl_GetObjResult(interp_);
    if (message == kept_) return;
    Tcl_IncrRefCount(message);
    Tcl_SetObjResult(interp_, kept_);
    append_result(interp_, Tcl_GetString(message));
    Tcl_DecrRefCount(message);
  }

 private:
  Tcl_Interp* interp_;
  Tcl_Obj* kept_;
};

}  // namespace lumbrel
