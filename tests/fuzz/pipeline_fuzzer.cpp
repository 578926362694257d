// Fuzzes whole runs: the input becomes a file in a scratch directory beside a few fixed
// companion files, so that includes of existing, missing and self names, parent steps,
// variables and macros are all reached. A run must complete, or end with status 1 and a
// message; the sanitizers catch the rest. The same input then runs again with the reader's
// blocks of a size that the input chooses, so that they end inside it, and inside what it
// includes: where a block ends must never show, so the output, the status and the message
// must be the same. The input also chooses whether the runs give warnings, write a source map
// and mark lines: what these tell must not depend on where a block ends either.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/run.h"

namespace {

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

int error_capture = -1;
int original_error = -1;

// Inclusions and invocations nest less deep than in the program, so that every input that
// recurses reaches the bound soon: at two hundred and a thousand levels the way there and
// the unwinding back took most of the fuzzer's time.
constexpr splyx::run_limits whole_blocks{
    .block_size = splyx::default_block_size, .deepest_inclusion = 12, .deepest_invocation = 25};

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
  std::string map;
};

// What the runs of one input tell besides the output, from the bits of `choice`.
struct run_options {
  bool warnings = false;
  bool source_map = false;
  bool line_markers = false;
};

run_options options_of(std::uint8_t choice) {
  return {(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0};
}

// Runs splyx on input.txt within `limits`, with `options`.
run_result run_on(const splyx::run_limits& limits, const run_options& options) {
  // Made afresh by each run, and written directly: the ways of writing over an existing file
  // are tested on their own, and cost each run here more than its scan.
  unlink("out.txt");
  unlink("out.map");
  std::vector<std::string_view> arguments = {"input.txt", ">out.txt"};
  if (options.warnings) arguments.push_back("--warnings");
  if (options.source_map) arguments.push_back("--source-map=out.map");
  if (options.line_markers) arguments.push_back("--line-markers");
  if (ftruncate(error_capture, 0) != 0 || lseek(error_capture, 0, SEEK_SET) != 0) std::abort();
  dup2(error_capture, 2);
  int status = splyx::run(arguments, limits);
  dup2(original_error, 2);
  return {status, contents_of("out.txt"), contents_of("stderr.txt"),
          options.source_map ? contents_of("out.map") : std::string()};
}

// The scratch directory, removed with all it holds when the process exits: libFuzzer ends
// with exit() after its last run, at -runs or -max_total_time alike. A finding ends it with
// _Exit() instead, and the directory stays, as it was for that run.
char scratch_directory[64] = {};

void remove_scratch_directory() {
  if (scratch_directory[0] == '\0' || chdir("/") != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratch_directory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where the system has such a folder: every run rewrites its files, and on a
  // disk the file system's care for them took more time than the runs.
  char in_memory[] = "/dev/shm/splyx_fuzz_XXXXXX";
  char on_disk[] = "/tmp/splyx_fuzz_XXXXXX";
  const char* scratch = mkdtemp(in_memory);
  if (scratch == nullptr) scratch = mkdtemp(on_disk);
  if (scratch == nullptr) std::abort();
  std::snprintf(scratch_directory, sizeof scratch_directory, "%s", scratch);
  if (std::atexit(remove_scratch_directory) != 0 || chdir(scratch) != 0) std::abort();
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
  write_file("input.txt", text);
  const run_options options = size < 3 ? run_options{} : options_of(data[2]);
  run_result plain = run_on(whole_blocks, options);
  // Status 0 says nothing went wrong (warnings aside); status 1 always comes with its reason.
  if (plain.status == 0 && !options.warnings && !plain.error.empty()) std::abort();
  if (plain.status == 1 && plain.error.empty()) std::abort();
  if (plain.status != 0 && plain.status != 1) std::abort();

  if (size < 2) return 0;
  // The first block ends inside the input, and most blocks are long: reading in blocks of
  // every size from 1 to the input's costs a few reads a run on average.
  splyx::run_limits small_blocks = whole_blocks;
  small_blocks.block_size = 1 + (std::size_t{data[0]} << 8 | data[1]) % size;
  run_result in_blocks = run_on(small_blocks, options);
  if (in_blocks.status != plain.status || in_blocks.error != plain.error) std::abort();
  if (in_blocks.map != plain.map) std::abort();
  // An output that reaches the file size limit may be cut at another place.
  bool output_cut = plain.error.find("error writing out.txt") != std::string::npos;
  if (!output_cut && in_blocks.output != plain.output) std::abort();
  return 0;
}
