/*
 * A C host linked with Tcl and the library only: it creates the commands in
 * an interpreter that has no Tk, then runs a script, which may load Tk with
 * "package require Tk" as tclsh does.
 *   linked_tcl SCRIPT ARGUMENT
 */
#include <stdio.h>
#include <tcl.h>

#include "lumbrel.h"

int main(int argc, char *argv[]) {
  Tcl_Interp *interp;
  int code;

  if (argc != 3) {
    fprintf(stderr, "usage: %s script argument\n", argv[0]);
    return 2;
  }
  Tcl_FindExecutable(argv[0]);
  interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK) {
    fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  Tcl_CreateCommand(interp, "readppm", ReadPPMCmd, NULL, NULL);
  Tcl_CreateCommand(interp, "readpgm", ReadPGMCmd, NULL, NULL);
  Tcl_CreateCommand(interp, "writeppm", WritePPMCmd, NULL, NULL);
  Tcl_CreateCommand(interp, "writepgm", WritePGMCmd, NULL, NULL);
  Tcl_SetVar(interp, "argv", argv[2], TCL_GLOBAL_ONLY);
  code = Tcl_EvalFile(interp, argv[1]);
  if (code != TCL_OK) fprintf(stderr, "%s\n", Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY));
  Tcl_DeleteInterp(interp);
  return code == TCL_OK ? 0 : 1;
}
