/*
 * The photo image format "pnm" as the package's module sees it: one call
 * that registers it with the Tk of the interpreter's thread.
 */
#ifndef LUMBREL_PNM_FORMAT_H
#define LUMBREL_PNM_FORMAT_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the format with Tk unless this thread has done so already: Tk
   keeps one list of formats a thread and probes every record in it on each
   read without -format, so a second record would only be probed twice.
   TCL_ERROR, with Tcl's message, when the interpreter has no usable Tk. */
int lumbrel_register_pnm_format(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif
