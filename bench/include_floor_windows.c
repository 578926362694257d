/* The least that the include design costs on Windows, with the calls a Windows program has:
 * what splyx must do for the files of an include workload, and nothing it may leave out. The
 * top file is read in blocks of 128 KiB; for every include line of a block the included file
 * is opened, read to its end and closed, the top file having been closed at the block's first
 * include; when a block is used up, the top file is opened again and read on from where the
 * lines stopped. A read that gives less than it asked for is taken as the end of its file, so
 * that each file is read once, as splyx reads a file whose size it knows. The output goes out in blocks of 128 KiB, with every line feed written as a
 * carriage return and line feed, as a Windows program writes text. No directive is parsed
 * (the names come from a list file, one per line, in the order of the includes), and no file
 * is asked what it is: that is the part of splyx's time that this leaves out.
 *
 * Usage: include_floor_windows TOP LIST > OUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { block_size = 1 << 17 };

static char top_block[block_size];
static char file_block[block_size];
/* Room for a block in which every byte is a line feed. */
static char output[2 * block_size];
static size_t output_used;
static HANDLE standard_output;

static void flush_output(void) {
  DWORD written;
  if (output_used > 0 &&
      (!WriteFile(standard_output, output, (DWORD)output_used, &written, NULL) ||
       written != output_used)) {
    exit(1);
  }
  output_used = 0;
}

static void write_text(const char* text, size_t size) {
  if (output_used + 2 * size > sizeof output) flush_output();
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '\n') output[output_used++] = '\r';
    output[output_used++] = text[i];
  }
}

static HANDLE open_named(const char* name) {
  wchar_t wide[4096];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 4096) == 0) exit(1);
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) exit(1);
  return file;
}

static void copy_file(const char* name) {
  HANDLE file = open_named(name);
  DWORD got;
  /* A read of a file on disk that gives less than it asked for has reached the end. */
  do {
    if (!ReadFile(file, file_block, block_size, &got, NULL)) exit(1);
    write_text(file_block, got);
  } while (got == block_size);
  CloseHandle(file);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  FILE* list = fopen(argv[2], "r");
  if (!list) return 1;
  HANDLE top = open_named(argv[1]);
  LONGLONG offset = 0;
  char name[4096];
  for (;;) {
    if (top == INVALID_HANDLE_VALUE) {
      LARGE_INTEGER at;
      at.QuadPart = offset;
      top = open_named(argv[1]);
      if (!SetFilePointerEx(top, at, NULL, FILE_BEGIN)) return 1;
    }
    DWORD got;
    if (!ReadFile(top, top_block, block_size, &got, NULL)) return 1;
    if (got == 0) break;
    /* Each whole line of the block is an include; a line that the block cuts off is read
     * again at the start of the next. */
    DWORD line_start = 0;
    char* line_end;
    while ((line_end = memchr(top_block + line_start, '\n', got - line_start)) != NULL) {
      line_start = (DWORD)(line_end - top_block) + 1;
      if (!fgets(name, sizeof name, list)) return 1;
      name[strcspn(name, "\n")] = '\0';
      if (top != INVALID_HANDLE_VALUE) {
        CloseHandle(top);
        top = INVALID_HANDLE_VALUE;
      }
      copy_file(name);
      write_text("\n", 1);
    }
    if (got < block_size) break;
    if (line_start == 0) return 1;
    offset += line_start;
  }
  if (top != INVALID_HANDLE_VALUE) CloseHandle(top);
  fclose(list);
  flush_output();
  return 0;
}
