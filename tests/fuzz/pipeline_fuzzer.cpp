// Fuzzes whole runs: the input becomes a file in a scratch directory beside a few fixed
// companion files, so that includes of existing, missing and self names, parent steps,
// variables and macros are all reached. A run must complete, or end with status 1 and a
// message; the sanitizers catch the rest. The same input then runs again behind a line long
// enough that the reader's first block ends inside the input, at a place the input chooses:
// no directive looks past a line feed, so the output must be that line and the first output,
// and a failure the same one, the lines it names in the input one further down.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// The reader's block in these runs, for a file larger than it: small, so that the line that
// moves the input's place in the block costs little to write and read.
constexpr std::size_t block = 4096;

std::string contents_of(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct run_result {
  int status;
  std::string output;
  std::string error;
};

// `error` with each line that it names in the input, "input.txt:N", as the line before.
std::string lines_of_input_one_up(std::string error) {
  constexpr std::string_view input_line = "input.txt:";
  for (std::size_t at = error.find(input_line); at != std::string::npos;
       at = error.find(input_line, at + 1)) {
    std::size_t digits = at + input_line.size();
    std::size_t end = error.find_first_not_of("0123456789", digits);
    if (end == digits) continue;
    if (end == std::string::npos) end = error.size();
    long line = std::stol(error.substr(digits, end - digits));
    error.replace(digits, end - digits, std::to_string(line - 1));
  }
  return error;
}

run_result run_on(std::string_view content) {
  write_file("input.txt", content);
  std::vector<std::string_view> arguments = {"input.txt", ">out.txt"};
  if (ftruncate(error_capture, 0) != 0 || lseek(error_capture, 0, SEEK_SET) != 0) std::abort();
  dup2(error_capture, 2);
  int status = splyx::run(arguments, block);
  dup2(original_error, 2);
  return {status, contents_of("out.txt"), contents_of("stderr.txt")};
}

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
  std::string_view text(reinterpret_cast<const char*>(data), size);
  run_result plain = run_on(text);
  // Status 0 says nothing went wrong; status 1 always comes with its reason.
  if (plain.status == 0 && !plain.error.empty()) std::abort();
  if (plain.status == 1 && plain.error.empty()) std::abort();
  if (plain.status != 0 && plain.status != 1) std::abort();

  // An input that names itself would include the long line too.
  if (size < 2 || text.find("input") != std::string_view::npos) return 0;
  std::size_t into_input = (std::size_t{data[0]} << 8 | data[1]) % std::min(size + 1, block);
  std::string line = std::string(block - 1 - into_input, 'x') + "\n";
  run_result behind = run_on(line + std::string(text));
  if (behind.status != plain.status || lines_of_input_one_up(behind.error) != plain.error)
    std::abort();
  // An output that reaches the file size limit ends earlier behind the line; one that an
  // input turns out to be stays as it was before either run.
  bool output_cut = plain.error.find("error writing output") != std::string::npos;
  bool output_kept = plain.error.find(": input file is output file") != std::string::npos;
  if (output_kept ? behind.output != plain.output
                  : !output_cut && behind.output != line + plain.output) {
    std::abort();
  }
  return 0;
}
