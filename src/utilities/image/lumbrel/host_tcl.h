// Tcl and Tk as the library sees them: supplied by the host process, never
// named as libraries it needs. The references are weak so that a C program
// that uses only the PNM and parameter routines links and loads without
// Tcl or Tk; the commands are only ever called by a Tcl that has them.
#pragma once

#include <tcl.h>
#include <tk.h>

#pragma weak TclFreeObj
#pragma weak Tcl_AppendResult
#pragma weak Tcl_DuplicateObj
#pragma weak Tcl_EvalObjv
#pragma weak Tcl_GetInt
#pragma weak Tcl_GetObjResult
#pragma weak Tcl_GetString
#pragma weak Tcl_GetStringFromObj
#pragma weak Tcl_GetStringResult
#pragma weak Tcl_GetVar2
#pragma weak Tcl_GetVar2Ex
#pragma weak Tcl_NewStringObj
#pragma weak Tcl_PosixError
#pragma weak Tcl_ResetResult
#pragma weak Tcl_SetObjResult
#pragma weak Tcl_SetVar2
#pragma weak Tk_FindPhoto
#pragma weak Tk_PhotoGetImage
#pragma weak Tk_PhotoPutBlock
#pragma weak Tk_PhotoPutZoomedBlock
#pragma weak Tk_PhotoSetSize
