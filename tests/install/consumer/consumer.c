/*
 * A C program that uses the installed lumbrel without Tcl: it writes a PGM
 * header with a comment, reads it back, and looks a value up in a parameter
 * text. Prints what it found and exits 0 when all is as written.
 */
#include <lumbrel.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  char comment[] = "made by the consumer";
  char comments[256];
  int width = 0, height = 0, maximum = 0, type;
  const char *value;
  FILE *fp = tmpfile();

  if (!fp) return 1;
  fputs("P5\n", fp);
  if (PnmPutComment(fp, comment) != 0) return 1;
  fputs("4 3\n255\n", fp);
  rewind(fp);
  type = PnmReadHeader(fp, &width, &height, &maximum, comments, sizeof comments);
  fclose(fp);
  value = ParamGetVal("width = 4\nheight = 3\n", "height");

  printf("P%c %d x %d, maximum %d, comment \"%.*s\", height %.*s\n", type ? type : '?', width,
         height, maximum, (int)strcspn(comments, "\n"), comments, value ? 1 : 0,
         value ? value : "");
  return type == '5' && width == 4 && height == 3 && maximum == 255 &&
                 strcmp(comments, "made by the consumer\n") == 0 && value && *value == '3'
             ? 0
             : 1;
}
