/*
 * Lumbrel_Init, the entry point of the Tcl package "lumbrel": it creates the
 * library's four commands as ::lumbrel::readppm, ::lumbrel::readpgm,
 * ::lumbrel::writeppm and ::lumbrel::writepgm and exports them, so that
 * `namespace import lumbrel::*` gives the short names, and registers the
 * photo image format "pnm" with Tk. The commands open
 * files, so there is no entry point for safe interpreters. It is an
 * ordinary stubs-enabled extension, and so loads into any Tcl 8.6 process,
 * whatever way that process loaded Tcl and Tk.
 */
#include <tcl.h>
#include <tk.h>

#include "lumbrel.h"
#include "pnm_format.h"

#define LUMBREL_NAMESPACE "::lumbrel"

struct command {
  const char *qualified_name;
  const char *exported_name;
  Tcl_CmdProc *proc;
};

static const struct command commands[] = {
    {LUMBREL_NAMESPACE "::readppm", "readppm", ReadPPMCmd},
    {LUMBREL_NAMESPACE "::readpgm", "readpgm", ReadPGMCmd},
    {LUMBREL_NAMESPACE "::writeppm", "writeppm", WritePPMCmd},
    {LUMBREL_NAMESPACE "::writepgm", "writepgm", WritePGMCmd},
};

/* The namespace may exist already, made by the application's own code. */
static Tcl_Namespace *lumbrel_namespace(Tcl_Interp *interp) {
  Tcl_Namespace *ns = Tcl_FindNamespace(interp, LUMBREL_NAMESPACE, NULL, 0);
  return ns ? ns : Tcl_CreateNamespace(interp, LUMBREL_NAMESPACE, NULL, NULL);
}

__attribute__((visibility("default"))) int Lumbrel_Init(Tcl_Interp *interp) {
  Tcl_Namespace *ns;
  size_t i;

  if (!Tcl_InitStubs(interp, TCL_VERSION, 0)) return TCL_ERROR;
  /* The commands find their photo images through this interpreter's Tk,
     which is loaded here if the script has not loaded it yet. */
  if (!Tk_InitStubs(interp, TK_VERSION, 0)) return TCL_ERROR;
  if (lumbrel_register_pnm_format(interp) != TCL_OK) return TCL_ERROR;
  ns = lumbrel_namespace(interp);
  if (!ns) return TCL_ERROR;
  for (i = 0; i < sizeof commands / sizeof commands[0]; ++i) {
    Tcl_CreateCommand(interp, commands[i].qualified_name, commands[i].proc, NULL, NULL);
    if (Tcl_Export(interp, ns, commands[i].exported_name, 0) != TCL_OK) return TCL_ERROR;
  }
  return Tcl_PkgProvide(interp, "lumbrel", LUMBREL_PACKAGE_VERSION);
}
