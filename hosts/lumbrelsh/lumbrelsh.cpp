// lumbrelsh: a wish with the lumbrel commands readppm, readpgm, writeppm and
// writepgm and the photo image format pnm. It runs a script named on its command line, or reads
// commands interactively, as wish does.
#include <tcl.h>
#include <tk.h>

#include "lumbrel.h"
#include "pnm_format.h"

namespace {

int app_init(Tcl_Interp* interp) {
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) return TCL_ERROR;
  Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);
  // The shell's own copy of the format: a "package require lumbrel" here
  // registers the module's copy beside it, which reads and writes alike.
  if (lumbrel_register_pnm_format(interp) != TCL_OK) return TCL_ERROR;
  Tcl_CreateCommand(interp, "readppm", ReadPPMCmd, nullptr, nullptr);
  Tcl_CreateCommand(interp, "readpgm", ReadPGMCmd, nullptr, nullptr);
  Tcl_CreateCommand(interp, "writeppm", WritePPMCmd, nullptr, nullptr);
  Tcl_CreateCommand(interp, "writepgm", WritePGMCmd, nullptr, nullptr);
  // Named from $HOME, since Tcl 9 no longer reads ~ in file names.
  return Tcl_EvalEx(
      interp, "if {[info exists env(HOME)]} {set tcl_rcFileName [file join $env(HOME) .wishrc]}",
      -1, TCL_EVAL_GLOBAL);
}

}  // namespace

int main(int argc, char* argv[]) {
  Tk_Main(argc, argv, app_init);
  return 0;
}
