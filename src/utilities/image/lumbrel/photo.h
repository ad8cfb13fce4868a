// Finding a photo image by name, as the commands do before they touch one
// and again after every stretch in which Tcl code may have run.
#pragma once

#include <climits>

#include "host_tcl.h"
#include "tcl_result.h"

namespace lumbrel {

// Tk addresses a photo's pixels, four bytes each, with int arithmetic, and
// writes far outside them when a photo holds more than INT_MAX bytes: so no
// photo of more than that is asked for.
constexpr bool photo_fits(long long width, long long height) {
  return width > 0 && height > 0 && height <= INT_MAX / 4 / width;
}

// The photo of that name in the interpreter's Tk, or null. After
// "destroy ." Tk has no main window in which to search, and Tk_FindPhoto
// would crash, so no photo is found then; the result stays as it was, for
// Tk_MainWindow says why in it.
inline Tk_PhotoHandle find_photo(const Host& host, Tcl_Interp* interp, const char* name) {
  KeptResult result(host.tcl, interp);
  if (!host.tk.tk_MainWindow(interp)) {
    result.put_back();
    return nullptr;
  }
  return host.tk.tk_FindPhoto(interp, name);
}

}  // namespace lumbrel
