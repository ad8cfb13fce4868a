/*
 * lumbrel: raw PPM ("P6") and PGM ("P5") files for Tk photo images, plus
 * plain routines for PNM headers and parameter files.
 *
 * The library keeps no state and needs no set-up call. Tcl and Tk are
 * reached through the stub tables of the interpreter each call is given, so
 * the library names neither; a C program that uses only the PNM and
 * parameter routines needs neither Tcl's headers nor its libraries.
 */
#ifndef LUMBREL_H
#define LUMBREL_H

#include <stdio.h>

#if defined(LUMBREL_BUILDING)
#define LUMBREL_API __attribute__((visibility("default")))
#else
#define LUMBREL_API
#endif

/* No routine throws, so C++ callers may rely on it. */
#ifdef __cplusplus
#define LUMBREL_NOEXCEPT noexcept
#else
#define LUMBREL_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifndef _TCL
typedef struct Tcl_Interp Tcl_Interp;
#endif

/*
 * Tcl command procedures (Tcl_CmdProc), to be created under any name with
 * Tcl_CreateCommand.
 *
 *   readppm ?-zoom x y? ?-decimate x y? ?-update avar? photo ppm-file ?x y?
 *   readpgm ... photo pgm-file ?x y?
 *     Loads a raw file into a photo image, subsampled, magnified and placed
 *     at an offset; the result is the header's free comment text, and
 *     "name = value" comments become elements of avar.
 *
 *   writeppm file photo ?-output avar? ... ?comments?...
 *   writepgm file photo ?-output avar? ... ?comments?...
 *     Stores a photo image as a raw file, with the elements of each avar
 *     and each line of the comment texts as header comments.
 */
LUMBREL_API int ReadPPMCmd(void *clientData, Tcl_Interp *interp, int argc,
                           const char *argv[]) LUMBREL_NOEXCEPT;
LUMBREL_API int ReadPGMCmd(void *clientData, Tcl_Interp *interp, int argc,
                           const char *argv[]) LUMBREL_NOEXCEPT;
LUMBREL_API int WritePPMCmd(void *clientData, Tcl_Interp *interp, int argc,
                            const char *argv[]) LUMBREL_NOEXCEPT;
LUMBREL_API int WritePGMCmd(void *clientData, Tcl_Interp *interp, int argc,
                            const char *argv[]) LUMBREL_NOEXCEPT;

/*
 * Returns the next header line of fp that is neither a "#" comment nor an
 * empty line, read into line (len bytes), or NULL at end of input. Free
 * comment text is appended to the result of the interpreter cmts (when not
 * NULL); with both interp and aa given, "#name= value" comments are stored
 * as elements of the array aa instead.
 */
LUMBREL_API char *pxm_fgets(char *line, int len, FILE *fp, Tcl_Interp *cmts, Tcl_Interp *interp,
                            const char *aa) LUMBREL_NOEXCEPT;

/*
 * Writes header comments to picfp: "#name= value" for each element of each
 * array named by a leading "-output avar" pair, then "#line" for each line
 * of each remaining word. Leaves the interpreter's result empty after an
 * output option.
 */
LUMBREL_API void pxn_PutComments(FILE *picfp, Tcl_Interp *interp, int argc,
                                 const char *argv[]) LUMBREL_NOEXCEPT;

/*
 * PNM headers. PnmFgets returns the next line that is neither a comment nor
 * blank, appending comment text to cmts while it stays below clen bytes.
 * PnmReadHeader reads magic, size and maximum value and returns the
 * character after "P" (0 on failure). PnmPutComment writes each line of arg
 * as "#line", cutting arg in place; it returns 0, or -1 when a write fails.
 */
LUMBREL_API char *PnmFgets(char *line, int len, FILE *fp, char *cmts, int clen) LUMBREL_NOEXCEPT;
LUMBREL_API int PnmReadHeader(FILE *fp, int *wp, int *hp, int *pmax, char *cmts,
                              int clen) LUMBREL_NOEXCEPT;
LUMBREL_API int PnmPutComment(FILE *picfp, char *arg) LUMBREL_NOEXCEPT;

/*
 * Parameter files. ParamFgets returns the next data line of fp, past its
 * leading blanks, or NULL at end of file. ParamReadFile returns the file's
 * data lines as one text to be released with free(), or NULL. ParamGetVal
 * returns a pointer into env at the value of name, or NULL.
 */
LUMBREL_API char *ParamFgets(char *line, int len, FILE *fp) LUMBREL_NOEXCEPT;
LUMBREL_API char *ParamReadFile(const char *filename) LUMBREL_NOEXCEPT;
LUMBREL_API char *ParamGetVal(const char *env, const char *name) LUMBREL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
