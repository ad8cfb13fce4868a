/*
 * The write procedures of the photo format "pnm", for its record: a photo
 * image written as raw PPM (P6, the default), raw PGM (P5) or PAM (P7,
 * RGB_ALPHA), as a file or as a byte array, by the -format value
 *   pnm ?-type ppm|pgm|pam? ?-comment text?...
 * In Tk 9 the metadata dictionary goes into the header as well: each key
 * but "comment" as a "#name= value" line, then the comment as free comment
 * lines, then the -comment texts.
 */
#ifndef LUMBREL_PNM_WRITE_H
#define LUMBREL_PNM_WRITE_H

#include <tcl.h>
#include <tk.h>

#ifdef __cplusplus
extern "C" {
#endif

#if TK_MAJOR_VERSION >= 9
Tk_ImageFileWriteProcVersion3 pnm_write_file;
Tk_ImageStringWriteProcVersion3 pnm_write_string;
#else
Tk_ImageFileWriteProc pnm_write_file;
Tk_ImageStringWriteProc pnm_write_string;
#endif

#ifdef __cplusplus
}
#endif

#endif
