// Writes a text as PNM header comment lines, one "#line" for each of its
// lines.
#include <cstdio>
#include <cstring>

#include "lumbrel.h"

// Cuts arg in place: each newline at which a line was written, or failed to
// be, is left as a NUL. A final newline adds no empty comment line.
extern "C" LUMBREL_API int PnmPutComment(std::FILE* picfp, char* arg) noexcept {
  if (!picfp || !arg) return -1;
  char* line = arg;
  while (*line != '\0') {
    char* newline = std::strchr(line, '\n');
    if (newline) *newline = '\0';
    if (std::fprintf(picfp, "#%s\n", line) < 1) return -1;
    if (!newline) break;
    line = newline + 1;
  }
  return 0;
}
