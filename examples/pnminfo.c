/*
 * pnminfo: prints the type, size, maximum value and comments of a PNM file's
 * header, using only the PNM header routines of lumbrel (no Tcl, no Tk).
 *
 *   pnminfo file
 *
 * Exits with 1 when the file cannot be opened or has no PNM header.
 */
#include <lumbrel.h>
#include <stdio.h>
#include <string.h>

enum { kCommentSize = 4096 };

static void print_comments(char *text) {
  while (*text != '\0') {
    char *newline = strchr(text, '\n');
    if (newline) *newline = '\0';
    printf("comment: %s\n", text);
    if (!newline) break;
    text = newline + 1;
  }
}

int main(int argc, char *argv[]) {
  char comments[kCommentSize];
  int width = 0, height = 0, maximum = 0, type = 0;
  FILE *fp;

  if (argc != 2) {
    fprintf(stderr, "usage: pnminfo file\n");
    return 2;
  }
  fp = fopen(argv[1], "rb");
  if (!fp) {
    perror(argv[1]);
    return 1;
  }
  type = PnmReadHeader(fp, &width, &height, &maximum, comments, kCommentSize);
  fclose(fp);
  if (type == 0) {
    fprintf(stderr, "pnminfo: %s: not a PNM file\n", argv[1]);
    return 1;
  }
  printf("type: P%c\n", type);
  printf("size: %d x %d\n", width, height);
  printf("maximum: %d\n", maximum);
  print_comments(comments);
  return 0;
}
