// Tk for the test doubles, provided to an interpreter as Tk provides itself:
// the package "Tk" whose client data is a Tk stub table, here one that holds
// the double's own routines for what the library asks of Tk.
#pragma once

#include <tcl.h>
#include <tk.h>

struct TkRoutines {
  decltype(TkStubs::tk_MainWindow) main_window;
  decltype(TkStubs::tk_FindPhoto) find_photo;
  decltype(TkStubs::tk_PhotoGetImage) get_image;
  decltype(TkStubs::tk_PhotoSetSize) set_size;
  decltype(TkStubs::tk_PhotoGetSize) get_size;
  decltype(TkStubs::tk_PhotoPutBlock) put_block;
  decltype(TkStubs::tk_PhotoPutZoomedBlock) put_zoomed_block;
};

// Fills table, which must live as long as interp, and provides it.
inline void provide_tk(Tcl_Interp* interp, TkStubs& table, const TkRoutines& routines) {
  table = TkStubs{};
  table.magic = TCL_STUB_MAGIC;
  table.tk_MainWindow = routines.main_window;
  table.tk_FindPhoto = routines.find_photo;
  table.tk_PhotoGetImage = routines.get_image;
  table.tk_PhotoSetSize = routines.set_size;
  table.tk_PhotoGetSize = routines.get_size;
  table.tk_PhotoPutBlock = routines.put_block;
  table.tk_PhotoPutZoomedBlock = routines.put_zoomed_block;
  Tcl_PkgProvideEx(interp, "Tk", TK_PATCH_LEVEL, &table);
}
