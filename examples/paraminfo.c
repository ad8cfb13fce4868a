/*
 * paraminfo: prints the values that a parameter file gives to the names on
 * the command line, using only the parameter routines of lumbrel (no Tcl,
 * no Tk).
 *
 *   paraminfo file name...
 *
 * Prints "name = value" for each name that the file sets, in the order
 * given, and tells of each name that it does not set on standard error.
 * Exits with 1 when the file cannot be read, holds no settings or lacks a
 * name, and with 2 on a wrong command line.
 */
#include <lumbrel.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A value has no terminator of its own: it runs to the newline ending its
 * line, or to the end of the text. */
static int value_length(const char *value) { return (int)strcspn(value, "\n"); }

int main(int argc, char *argv[]) {
  char *settings;
  int status = 0;
  int i;

  if (argc < 3) {
    fprintf(stderr, "usage: paraminfo file name...\n");
    return 2;
  }
  settings = ParamReadFile(argv[1]);
  if (!settings) {
    fprintf(stderr, "paraminfo: %s: no settings read\n", argv[1]);
    return 1;
  }
  for (i = 2; i < argc; ++i) {
    const char *value = ParamGetVal(settings, argv[i]);
    if (value) {
      printf("%s = %.*s\n", argv[i], value_length(value), value);
    } else {
      fprintf(stderr, "paraminfo: %s: not set\n", argv[i]);
      status = 1;
    }
  }
  free(settings);
  return status;
}
