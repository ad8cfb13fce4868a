// Tcl and Tk as the library reaches them: through the stub tables of the
// interpreter that each call is given, as Tcl's extensions do, but without
// the global pointer that Tcl's stub library keeps. The library so names no
// Tcl or Tk symbol at all, and works in any host however it loaded them:
// linked, loaded later by "package require Tk", or privately with
// RTLD_LOCAL. A command fetches the tables when it starts and passes them
// down; nothing is stored.
#pragma once

#include <tcl.h>
#include <tk.h>

#include <cstddef>
#include <cstring>

namespace lumbrel {

// The type of Tcl's lengths: int before Tcl 9, which made them wider.
#if TCL_MAJOR_VERSION < 9
using TclSize = int;
#else
using TclSize = Tcl_Size;
#endif

// The head that every Tcl interpreter shares, as Tcl's stub library reads it
// to find the interpreter's own table.
struct InterpHead {
  const char* legacy_result;
  void (*legacy_free_proc)();
  int error_line;
  const TclStubs* stubs;
};

// Tcl's table of the interpreter, or null when the interpreter belongs to a
// Tcl of another major version: its routines take other argument types, so
// nothing but its package routines, which every Tcl keeps first in its
// table, may be called. That Tcl then leaves its own version-conflict
// message in the result.
inline const TclStubs* tcl_of(Tcl_Interp* interp) {
  const TclStubs* stubs = nullptr;
  std::memcpy(&stubs, reinterpret_cast<const char*>(interp) + offsetof(InterpHead, stubs),
              sizeof stubs);
  if (stubs && stubs->magic == TCL_STUB_MAGIC) return stubs;
  if (stubs) stubs->tcl_PkgRequireEx(interp, "Tcl", TCL_VERSION, 0, nullptr);
  return nullptr;
}

// Tk's table, the client data of the interpreter's "Tk" package; null with
// Tcl's message in the result when the interpreter has no Tk of the version
// the library was built for. Tk is never loaded here: a read must not open
// a main window in a host that has none.
inline const TkStubs* tk_of(const TclStubs& tcl, Tcl_Interp* interp) {
  ClientData table = nullptr;
  if (!tcl.tcl_PkgPresentEx(interp, "Tk", TK_VERSION, 0, &table)) return nullptr;
  const auto* stubs = static_cast<const TkStubs*>(table);
  if (stubs && stubs->magic == TCL_STUB_MAGIC) return stubs;
  tcl.tcl_AppendResult(interp, "package Tk " TK_VERSION " offers no stub table",
                       static_cast<const char*>(nullptr));
  return nullptr;
}

// The tables of one command call.
struct Host {
  const TclStubs& tcl;
  const TkStubs& tk;
};

// Runs command(host) with the interpreter's tables; without tables the
// library can use, TCL_ERROR with Tcl's message.
template <class Command>
int with_host(Tcl_Interp* interp, Command command) {
  const TclStubs* tcl = tcl_of(interp);
  if (!tcl) return TCL_ERROR;
  const TkStubs* tk = tk_of(*tcl, interp);
  if (!tk) return TCL_ERROR;
  return command(Host{*tcl, *tk});
}

// Tcl_IncrRefCount and Tcl_DecrRefCount through the table.
inline void hold(Tcl_Obj* obj) { ++obj->refCount; }
inline void release(const TclStubs& tcl, Tcl_Obj* obj) {
  if (obj->refCount-- <= 1) tcl.tclFreeObj(obj);
}

// A reference held on a Tcl value for as long as the owner lives.
class Held {
 public:
  Held(const TclStubs& tcl, Tcl_Obj* obj) : tcl_(tcl), obj_(obj) { hold(obj_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { release(tcl_, obj_); }
  Tcl_Obj* get() const { return obj_; }

 private:
  const TclStubs& tcl_;
  Tcl_Obj* obj_;
};

}  // namespace lumbrel
