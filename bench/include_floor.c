/* The least that the include design costs: for every include line of the top file, open,
 * read and close the included file, then reopen the top file and position it after the
 * line, as splyx does; everything read is written out. No directive is parsed: the names
 * come from a list file, one per line, in the order of the includes.
 *
 * Usage: include_floor TOP LIST > OUT */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char buffer[1 << 17];

static void copy_all(int in) {
  ssize_t count;
  while ((count = read(in, buffer, sizeof buffer)) > 0) {
    if (write(1, buffer, (size_t)count) != count) exit(1);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* list = fopen(argv[2], "r");
  if (!list) return 1;
  char name[4096];
  off_t offset = 0;
  while (fgets(name, sizeof name, list)) {
    name[strcspn(name, "\n")] = '\0';
    int top = open(argv[1], O_RDONLY);
    if (top < 0 || lseek(top, offset, SEEK_SET) < 0) return 1;
    /* The top file's line: one read of a small block, as a reader would. */
    ssize_t got = read(top, buffer, 4096);
    if (got <= 0) return 1;
    char* line_end = memchr(buffer, '\n', (size_t)got);
    offset += line_end ? line_end - buffer + 1 : got;
    close(top);
    int included = open(name, O_RDONLY);
    if (included < 0) return 1;
    copy_all(included);
    close(included);
  }
  fclose(list);
  return 0;
}
