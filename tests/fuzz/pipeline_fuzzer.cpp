// Fuzzes whole runs: the input becomes a file in a scratch directory beside a few fixed
// companion files, so that includes of existing, missing and self names, parent steps,
// variables and macros are all reached. A run must complete, or end with status 1 and a
// message; the sanitizers catch the rest.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"

namespace {

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

int error_capture = -1;
int original_error = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char scratch_template[] = "/tmp/splyx_fuzz_XXXXXX";
  const char* scratch = mkdtemp(scratch_template);
  if (scratch == nullptr || chdir(scratch) != 0) std::abort();
  write_file("a.txt", "alpha %include b.txt% end\n%DM,A:from a:%after\n");
  write_file("b.txt", "beta %M,A% %DATE%\n");
  write_file("self.txt", "again %include self.txt%\n");
  write_file("sub/c.txt", "%include ..\\a.txt%\n%include ../b.txt%\n");
  write_file("sub/d.txt", "%include $SPLYX_FUZZ_PART\\c.txt%");
  write_file("empty.txt", "");
  std::filesystem::create_directories("dir");
  setenv("SPLYX_FUZZ_PART", "sub", 1);
  setenv("HOME", scratch, 1);
  setenv("SOURCE_DATE_EPOCH", "1798675200", 1);
  // Macros can multiply their text; a write past this size fails as a full disk does.
  rlimit file_size{64 << 20, 64 << 20};
  if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) std::abort();
  std::signal(SIGXFSZ, SIG_IGN);
  error_capture = open("stderr.txt", O_RDWR | O_CREAT | O_TRUNC, 0644);
  original_error = dup(2);
  if (error_capture < 0 || original_error < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_file("input.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string_view> arguments = {"input.txt", ">out.txt"};
  if (ftruncate(error_capture, 0) != 0 || lseek(error_capture, 0, SEEK_SET) != 0) std::abort();
  dup2(error_capture, 2);
  int status = splyx::run(arguments);
  dup2(original_error, 2);
  struct stat error_state;
  if (fstat(error_capture, &error_state) != 0) std::abort();
  // Status 0 says nothing went wrong; status 1 always comes with its reason.
  if (status == 0 && error_state.st_size != 0) std::abort();
  if (status == 1 && error_state.st_size == 0) std::abort();
  if (status != 0 && status != 1) std::abort();
  return 0;
}
