#include "platform/named_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>

#include <unistd.h>
#endif

#include "platform/path_syntax.h"
#include "platform/unicode.h"

namespace splyx::platform {

namespace {

// Tries before giving up on a name that another process makes and removes meanwhile.
constexpr int name_attempts = 100;

#ifdef _WIN32
// Shared for deletion, so that the spool can be renamed over it while it is open; the
// attributes can be read, for the spool to be given them.
int open_for_output(const std::string& name, bool append, bool create) {
  std::wstring wide = system_path(name);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = error_number_of(GetLastError());
    // Windows refuses to open a directory as a file with the error of a missing permission.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
    return -1;
  }
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                   _O_WRONLY | _O_BINARY | (append ? _O_APPEND : 0));
  if (descriptor < 0) {
    int error = errno;
    CloseHandle(handle);
    errno = error;
  }
  return descriptor;
}

// Windows names no file by a link that leads nowhere.
int open_through_dangling_link(const std::string&, bool) {
  errno = EEXIST;
  return -1;
}

std::optional<file> open_descriptor(std::string_view, int) {
  return file::standard_output();
}
#else

int open_for_output(const std::string& name, bool append, bool create) {
  return open_by_name(name, O_WRONLY | (append ? O_APPEND : 0) | (create ? O_CREAT | O_EXCL : 0));
}

// Makes the file that `name`, a symbolic link to nothing, points to, as the shell's ">" does;
// EEXIST for any other name.
int open_through_dangling_link(const std::string& name, bool append) {
  struct stat record;
  bool dangling = ::lstat(name.c_str(), &record) == 0 && S_ISLNK(record.st_mode) &&
                  ::stat(name.c_str(), &record) != 0 && errno == ENOENT;
  if (!dangling) {
    errno = EEXIST;
    return -1;
  }
  return open_by_name(name, O_WRONLY | O_CREAT | (append ? O_APPEND : 0));
}

// A descriptor that a name gives must be open for writing; standard output, as it always has,
// fails at its first write.
std::optional<file> open_descriptor(std::string_view name, int descriptor) {
  int flags = ::fcntl(descriptor, F_GETFL);
  if (name != "-" && (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)) {
    errno = EBADF;
    return std::nullopt;
  }
  return file::borrowed(descriptor);
}

// The number that `digits` spells, when it is a whole descriptor number.
std::optional<int> descriptor_number(std::string_view digits) {
  // Nine digits at most: no sign, no overflow.
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return number;
}
#endif

}  // namespace

std::optional<int> descriptor_named(std::string_view name) {
  if (name == "-") return 1;
#ifndef _WIN32
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.starts_with(folder)) return descriptor_number(name.substr(folder.size()));
  }
#endif
  return std::nullopt;
}

std::optional<opened_destination> open_destination(const std::string& name, bool append) {
  if (auto descriptor = descriptor_named(name)) {
    auto opened = open_descriptor(name, *descriptor);
    if (!opened) return std::nullopt;
    return opened_destination{destination_kind::descriptor, std::move(*opened)};
  }
  // Opened first as it is, without truncating it; only a name that stands for no file is
  // made. A file made or removed in between is looked at again.
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    int descriptor = open_for_output(name, append, false);
    if (descriptor >= 0) {
      file opened = file::adopt(descriptor);
      auto kind =
          opened.is_regular() ? destination_kind::existing_file : destination_kind::special_file;
      return opened_destination{kind, std::move(opened)};
    }
    if (errno != ENOENT) return std::nullopt;
    descriptor = open_for_output(name, append, true);
    if (descriptor < 0 && errno == EEXIST) descriptor = open_through_dangling_link(name, append);
    if (descriptor >= 0) {
      return opened_destination{destination_kind::created_file, file::adopt(descriptor)};
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

#ifdef _WIN32
std::optional<std::int64_t> length_appended_to(const file&) {
  return std::nullopt;
}
#else
std::optional<std::int64_t> length_appended_to(const file& opened) {
  int flags = ::fcntl(opened.descriptor_, F_GETFL);
  struct stat record;
  if (flags < 0 || (flags & O_APPEND) == 0 || ::fstat(opened.descriptor_, &record) != 0 ||
      !S_ISREG(record.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(record.st_size);
}
#endif

bool holds_same_bytes(file& from, const std::string& name, const file& target) {
  auto size = from.position();
  auto other = file::open_for_reading(name);
  if (!size || !other || !target.identity() || other->identity() != target.identity() ||
      other->size() != size || from.seek(0) != 0) {
    return false;
  }
  constexpr std::size_t buffer_size = 64 * 1024;
  auto ours = std::make_unique<char[]>(buffer_size);
  auto theirs = std::make_unique<char[]>(buffer_size);
  for (;;) {
    read_result got = from.read(ours.get(), buffer_size);
    if (got.error != 0) return false;
    // A regular file gives what is asked for until its end; so does the other, of the same size.
    std::size_t compared = 0;
    while (compared < got.count) {
      read_result more = other->read(theirs.get() + compared, got.count - compared);
      if (more.error != 0 || more.count == 0) return false;
      compared += more.count;
    }
    if (got.count == 0) return other->read(theirs.get(), 1).count == 0;
    if (std::memcmp(ours.get(), theirs.get(), got.count) != 0) return false;
  }
}

int remove_file(const std::string& name) {
#ifdef _WIN32
  return _wremove(system_path(name).c_str()) == 0 ? 0 : errno;
#else
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
#endif
}

#ifdef _WIN32

int sync_directory_of(const std::string&) {
  return 0;
}

namespace {

// The handler of console events runs on a thread of its own, while the run goes on: the
// names are handed over under a lock. They are plain pointers (owned, made with new[]),
// which nothing destroys at the exit while the handler may still read them.
SRWLOCK doomed_lock = SRWLOCK_INIT;
// Held by the run's thread while a spool is copied into its file (fatal_signals_held): the
// handler takes it before it removes anything, and so waits for the copy to end.
SRWLOCK copy_lock = SRWLOCK_INIT;
wchar_t* doomed_names[removable_at_once] = {};
bool console_handler_set = false;

// Ends the process as the system's own handler would, with its status, but at once: the run
// goes on meanwhile on its own thread (a read of the console may even take the key for the end
// of the input), and must not reach the end that copies a spool into its file.
// A spool being copied into its file is copied whole first: the lock is taken before
// anything is removed and kept until the process is gone, so that no copy begins after it.
BOOL WINAPI remove_doomed_at_console_event(DWORD) {
  AcquireSRWLockExclusive(&copy_lock);
  remove_files_for_fatal_signal();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void remove_at_fatal_signal(const std::string& name) {
  std::wstring wide = system_path(name);
  AcquireSRWLockExclusive(&doomed_lock);
  auto free_slot = std::find(std::begin(doomed_names), std::end(doomed_names), nullptr);
  if (free_slot != std::end(doomed_names)) {
    *free_slot = new wchar_t[wide.size() + 1];
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, *free_slot);
    // Set once: with no name left, it removes nothing and hands the event on.
    if (!console_handler_set)
      console_handler_set = SetConsoleCtrlHandler(remove_doomed_at_console_event, TRUE) != 0;
  }
  ReleaseSRWLockExclusive(&doomed_lock);
}

void forget_at_fatal_signal(const std::string& name) {
  std::wstring wide = system_path(name);
  AcquireSRWLockExclusive(&doomed_lock);
  for (wchar_t*& doomed : doomed_names) {
    if (doomed != nullptr && wide == doomed) {
      delete[] std::exchange(doomed, nullptr);
      break;
    }
  }
  ReleaseSRWLockExclusive(&doomed_lock);
}

void forget_every_file_at_fatal_signal() {
  AcquireSRWLockExclusive(&doomed_lock);
  for (wchar_t*& doomed : doomed_names)
    delete[] std::exchange(doomed, nullptr);
  ReleaseSRWLockExclusive(&doomed_lock);
}

void remove_files_for_fatal_signal() {
  AcquireSRWLockExclusive(&doomed_lock);
  for (wchar_t*& doomed : doomed_names) {
    if (doomed == nullptr) continue;
    // The run holds its spool open, shared for deletion: the name goes now or, on older
    // systems, when the process ends and the spool closes.
    DeleteFileW(doomed);
    delete[] std::exchange(doomed, nullptr);
  }
  ReleaseSRWLockExclusive(&doomed_lock);
}

fatal_signals_held::fatal_signals_held() {
  AcquireSRWLockExclusive(&copy_lock);
}

fatal_signals_held::~fatal_signals_held() {
  ReleaseSRWLockExclusive(&copy_lock);
}

void report_file_size_limit() {}

std::optional<file_identity> identity_of(const std::string& name) {
  if (name == "-") return file::standard_output().identity();
  int descriptor = open_by_name(name, _O_RDONLY);
  if (descriptor < 0) return std::nullopt;
  return file::adopt(descriptor).identity();
}

bool stands_for(const std::string& name, const file_identity& identity) {
  if (name == "-") return file::standard_output().is(identity);
  int descriptor = open_by_name(name, _O_RDONLY);
  return descriptor >= 0 && file::adopt(descriptor).is(identity);
}

#else

int sync_directory_of(const std::string& name) {
  std::size_t base = last_component_start(name);
  std::string folder = base == 0 ? std::string(".") : name.substr(0, base);
  int descriptor = open_by_name(folder, O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return errno;
  return file::adopt(descriptor).sync();
}

namespace {

constexpr int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
// What the signals did before; only those left to their default are taken over.
struct sigaction before_fatal[std::size(fatal_signals)];
bool taken_over[std::size(fatal_signals)] = {};
// The handler may only read what is fixed before it can run: no std::string. A name is
// written while its flag is clear, and the flag set after it.
char doomed_names[removable_at_once][PATH_MAX];
volatile std::sig_atomic_t doomed[removable_at_once] = {};

extern "C" void remove_doomed_and_end(int signal) {
  for (std::size_t slot = 0; slot < removable_at_once; ++slot) {
    if (doomed[slot]) ::unlink(doomed_names[slot]);
  }
  // The handler was reset to the default on entry: the signal, raised again, ends the
  // process once the handler returns, as it would have without it.
  ::raise(signal);
}

bool any_doomed() {
  return std::any_of(std::begin(doomed), std::end(doomed),
                     [](std::sig_atomic_t set) { return set != 0; });
}

void take_over_fatal_signals() {
  struct sigaction handler {};
  handler.sa_handler = remove_doomed_and_end;
  handler.sa_flags = SA_RESETHAND;
  sigemptyset(&handler.sa_mask);
  for (std::size_t index = 0; index < std::size(fatal_signals); ++index) {
    if (::sigaction(fatal_signals[index], nullptr, &before_fatal[index]) != 0 ||
        before_fatal[index].sa_handler != SIG_DFL) {
      continue;
    }
    taken_over[index] = ::sigaction(fatal_signals[index], &handler, nullptr) == 0;
  }
}

void give_back_fatal_signals() {
  for (std::size_t index = 0; index < std::size(fatal_signals); ++index) {
    if (taken_over[index]) ::sigaction(fatal_signals[index], &before_fatal[index], nullptr);
    taken_over[index] = false;
  }
}

}  // namespace

fatal_signals_held::fatal_signals_held() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : fatal_signals)
    sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &before_);
}

// A signal that came meanwhile is taken now, by the handler if a file is still named, or by
// the system's default.
fatal_signals_held::~fatal_signals_held() {
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void remove_at_fatal_signal(const std::string& name) {
  if (name.size() >= sizeof doomed_names[0]) return;
  for (std::size_t slot = 0; slot < removable_at_once; ++slot) {
    if (doomed[slot]) continue;
    bool first = !any_doomed();
    std::memcpy(doomed_names[slot], name.c_str(), name.size() + 1);
    // The name is whole before a handler can see the flag.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    doomed[slot] = 1;
    if (first) take_over_fatal_signals();
    return;
  }
}

void forget_at_fatal_signal(const std::string& name) {
  for (std::size_t slot = 0; slot < removable_at_once; ++slot) {
    if (doomed[slot] && name == doomed_names[slot]) {
      doomed[slot] = 0;
      break;
    }
  }
  if (!any_doomed()) give_back_fatal_signals();
}

void forget_every_file_at_fatal_signal() {
  for (std::size_t slot = 0; slot < removable_at_once; ++slot)
    doomed[slot] = 0;
  give_back_fatal_signals();
}

void remove_files_for_fatal_signal() {
  for (std::size_t slot = 0; slot < removable_at_once; ++slot) {
    if (!doomed[slot]) continue;
    ::unlink(doomed_names[slot]);
    doomed[slot] = 0;
  }
}

void report_file_size_limit() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

std::optional<file_identity> identity_of(const std::string& name) {
  struct stat record;
  auto descriptor = descriptor_named(name);
  int status = descriptor ? ::fstat(*descriptor, &record) : ::stat(name.c_str(), &record);
  if (status != 0 || !S_ISREG(record.st_mode)) return std::nullopt;
  return file_identity{static_cast<std::uint64_t>(record.st_dev),
                       static_cast<std::uint64_t>(record.st_ino)};
}

bool stands_for(const std::string& name, const file_identity& identity) {
  return identity_of(name) == identity;
}

#endif

}  // namespace splyx::platform
