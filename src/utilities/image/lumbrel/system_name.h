// File names as the system takes them. Tcl hands a command its words in
// Tcl's own form, UTF-8 with Tcl's variants; Tcl's own "open" converts a
// name to the system encoding before the system sees it, and the commands
// do the same, so that both name the same file in every locale. Nothing
// else is done to the name: no tilde or other substitution.
#pragma once

#include "host_tcl.h"

namespace lumbrel {

class SystemName {
 public:
  SystemName(const TclStubs& tcl, const char* name) : tcl_(tcl) {
    tcl_.tcl_UtfToExternalDString(nullptr, name, -1, &name_);
  }
  SystemName(const SystemName&) = delete;
  SystemName& operator=(const SystemName&) = delete;
  ~SystemName() { tcl_.tcl_DStringFree(&name_); }
  const char* c_str() const { return name_.string; }

 private:
  const TclStubs& tcl_;
  Tcl_DString name_;
};

}  // namespace lumbrel
