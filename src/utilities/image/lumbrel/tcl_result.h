// The interpreter's result as the commands use it: messages are appended in
// pieces, and the comment text gathered so far survives a Tk call that
// replaces the result with a message of its own.
#pragma once

#include "host_tcl.h"

namespace lumbrel {

template <class... Pieces>
void append_result(const TclStubs& tcl, Tcl_Interp* interp, Pieces... pieces) {
  tcl.tcl_AppendResult(interp, pieces..., static_cast<const char*>(nullptr));
}

// Holds a reference to the result as it stands at construction.
class KeptResult {
 public:
  KeptResult(const TclStubs& tcl, Tcl_Interp* interp)
      : tcl_(tcl), interp_(interp), kept_(tcl, tcl.tcl_GetObjResult(interp)) {}

  // After a failed call that set a message of its own: the kept result
  // followed by that message.
  void put_back_before_message() {
    Tcl_Obj* message = tcl_.tcl_GetObjResult(interp_);
    if (message == kept_.get()) return;
    const Held held(tcl_, message);
    put_back();
    append_result(tcl_, interp_, tcl_.tcl_GetString(message));
  }

  // After a call that may have replaced the result: the kept result alone.
  void put_back() { tcl_.tcl_SetObjResult(interp_, kept_.get()); }

 private:
  const TclStubs& tcl_;
  Tcl_Interp* interp_;
  Held kept_;
};

}  // namespace lumbrel
