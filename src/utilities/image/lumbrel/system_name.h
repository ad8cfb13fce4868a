// File names as the system takes them. Tcl hands a command its words in
// Tcl's own form, UTF-8 with Tcl's variants; Tcl's own "open" converts a
// name to the system encoding before the system sees it, and the commands
// do the same, so that both name the same file in every locale. Nothing
// else is done to the name: no tilde or other substitution.
#pragma once

#include <cerrno>
#include <cstdio>

#include "host_tcl.h"

namespace lumbrel {

class SystemName {
 public:
  SystemName(const TclStubs& tcl, const char* name) : tcl_(tcl) {
#if TCL_MAJOR_VERSION < 9
    // Tcl 8 puts "?" for a character the encoding lacks, as its open does.
    tcl_.tcl_UtfToExternalDString(nullptr, name, -1, &name_);
#else
    // Tcl 9's open refuses a name that the encoding cannot hold.
    expressible_ =
        tcl_.tcl_UtfToExternalDStringEx(nullptr, nullptr, name, -1, TCL_ENCODING_PROFILE_STRICT,
                                        &name_, nullptr) == TCL_OK;
#endif
  }
  SystemName(const SystemName&) = delete;
  SystemName& operator=(const SystemName&) = delete;
  ~SystemName() { tcl_.tcl_DStringFree(&name_); }

  // The file of that name opened with mode; null with errno set when it
  // cannot be, EILSEQ for a name that the system encoding cannot hold.
  std::FILE* open(const char* mode) const {
    if (!expressible_) {
      errno = EILSEQ;
      return nullptr;
    }
    return std::fopen(name_.string, mode);
  }

 private:
  const TclStubs& tcl_;
  Tcl_DString name_;
  bool expressible_ = true;
};

}  // namespace lumbrel
