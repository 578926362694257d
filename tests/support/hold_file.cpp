// What the Windows tests of held outputs need another program for (Windows only):
//
//   hold_file hold SHARE FILE      opens FILE to read it, sharing it as SHARE says (none,
//                                  read, read-write, read-write-delete), prints "held" and
//                                  keeps it open until standard input ends
//   hold_file attributes FILE [+h|-h|+s|-s|+a|-a]...
//                                  sets the hidden, system and archive attributes as asked,
//                                  then prints those the file has ("hidden system archive",
//                                  "none")
//   hold_file interrupt MARKER REPORT PROGRAM [ARGUMENT]...
//                                  starts PROGRAM on this program's console; once the file
//                                  MARKER exists, sends the console a Ctrl+C (which this
//                                  program outlives); writes "sent" (or "not sent: ERROR")
//                                  and "status" with PROGRAM's exit status in hexadecimal to
//                                  the file REPORT (the console, on a terminal under wine,
//                                  would not show them as they were written)
//
// Exits 0 when it did what was asked, 2 when it could not.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <windows.h>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "hold_file: %s failed: error %lu\n", what, GetLastError());
  return 2;
}

int hold(const wchar_t* share_name, const wchar_t* name) {
  std::wstring_view share_word = share_name;
  DWORD share = 0;
  if (share_word == L"read") {
    share = FILE_SHARE_READ;
  } else if (share_word == L"read-write") {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (share_word == L"read-write-delete") {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  } else if (share_word != L"none") {
    std::fprintf(stderr, "hold_file: unknown sharing\n");
    return 2;
  }
  // As a viewer opens a file it follows.
  HANDLE held = CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  std::printf("held\n");
  std::fflush(stdout);
  char buffer[256];
  DWORD count;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof buffer, &count, nullptr) && count > 0) {
  }
  CloseHandle(held);
  return 0;
}

int attributes(int count, wchar_t** words) {
  const wchar_t* name = words[0];
  DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail("GetFileAttributesW");
  const DWORD before = attributes;
  for (int index = 1; index < count; ++index) {
    std::wstring_view word = words[index];
    if (word.size() != 2 || (word[0] != L'+' && word[0] != L'-')) {
      std::fprintf(stderr, "hold_file: unknown attribute change\n");
      return 2;
    }
    DWORD bit = word[1] == L'h'   ? FILE_ATTRIBUTE_HIDDEN
                : word[1] == L's' ? FILE_ATTRIBUTE_SYSTEM
                : word[1] == L'a' ? FILE_ATTRIBUTE_ARCHIVE
                                  : 0;
    if (bit == 0) {
      std::fprintf(stderr, "hold_file: unknown attribute\n");
      return 2;
    }
    attributes = word[0] == L'+' ? attributes | bit : attributes & ~bit;
  }
  if (attributes != before) {
    DWORD settable = attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
    if (!SetFileAttributesW(name, settable == 0 ? FILE_ATTRIBUTE_NORMAL : settable))
      return fail("SetFileAttributesW");
    attributes = GetFileAttributesW(name);
  }
  std::string shown;
  if (attributes & FILE_ATTRIBUTE_HIDDEN) shown += " hidden";
  if (attributes & FILE_ATTRIBUTE_SYSTEM) shown += " system";
  if (attributes & FILE_ATTRIBUTE_ARCHIVE) shown += " archive";
  std::printf("%s\n", shown.empty() ? "none" : shown.c_str() + 1);
  return 0;
}

// The command line of `words`, each quoted as CommandLineToArgvW reads it back.
std::wstring command_line_of(int count, wchar_t** words) {
  std::wstring line;
  for (int index = 0; index < count; ++index) {
    if (index > 0) line += L' ';
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t* c = words[index]; *c != 0; ++c) {
      if (*c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      line += *c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

// This program stays on through the Ctrl+C that it sends to its console.
BOOL WINAPI outlive_interrupt(DWORD) {
  return TRUE;
}

int interrupt(int count, wchar_t** words) {
  const wchar_t* marker = words[0];
  std::FILE* report = _wfopen(words[1], L"w");
  if (report == nullptr) return fail("_wfopen");
  std::wstring line = command_line_of(count - 2, words + 2);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // On this console, in this process group: where a user would press Ctrl+C.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return fail("CreateProcessW");
  }
  CloseHandle(started.hThread);
  // Not before the program starts, which would inherit it.
  SetConsoleCtrlHandler(outlive_interrupt, TRUE);
  while (GetFileAttributesW(marker) == INVALID_FILE_ATTRIBUTES &&
         WaitForSingleObject(started.hProcess, 20) == WAIT_TIMEOUT) {
  }
  // To every process of the console, as the key does.
  if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    std::fprintf(report, "sent\n");
  } else {
    std::fprintf(report, "not sent: error %lu\n", GetLastError());
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  std::fprintf(report, "status %lx\n", status);
  return std::fclose(report) == 0 ? 0 : 2;
}

}  // namespace

int wmain(int count, wchar_t** words) {
  if (count >= 4 && std::wstring_view(words[1]) == L"hold") return hold(words[2], words[3]);
  if (count >= 3 && std::wstring_view(words[1]) == L"attributes")
    return attributes(count - 2, words + 2);
  if (count >= 5 && std::wstring_view(words[1]) == L"interrupt")
    return interrupt(count - 2, words + 2);
  std::fprintf(stderr, "usage: hold_file hold|attributes|interrupt ...\n");
  return 2;
}
