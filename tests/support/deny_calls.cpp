// Runs a program with some system calls refused, as a sandbox's seccomp profile refuses the
// calls it does not allow (Linux only):
//
//   deny_calls CALL=ERROR[,CALL=ERROR]... PROGRAM [ARGUMENT]...
//
// CALL is one of copy_file_range, fallocate, linkat, renameat2, and open_tmpfile (an open that
// asks for an unnamed file); ERROR one of EPERM, ENOSYS, EOPNOTSUPP, EACCES. Each such call then
// fails at once with that error, in PROGRAM and everything it starts; every other call runs.
// Exits 2 when the filter cannot be set or PROGRAM cannot be started.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned this_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_architecture = AUDIT_ARCH_AARCH64;
#else
#error "deny_calls knows the system call numbers of x86-64 and AArch64 only"
#endif

struct denial {
  long call;
  // For open_tmpfile: the flag that the refused opens have; 0 refuses every call.
  unsigned flag;
  unsigned error;
};

bool parse_error(std::string_view word, unsigned& error) {
  struct named {
    std::string_view name;
    unsigned value;
  };
  static constexpr named errors[] = {
      {"EPERM", EPERM}, {"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EACCES", EACCES}};
  for (const named& each : errors) {
    if (each.name == word) {
      error = each.value;
      return true;
    }
  }
  return false;
}

bool parse_denial(std::string_view word, denial& out) {
  std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || !parse_error(word.substr(equals + 1), out.error)) {
    return false;
  }
  std::string_view call = word.substr(0, equals);
  out.flag = 0;
  if (call == "copy_file_range") {
    out.call = SYS_copy_file_range;
  } else if (call == "fallocate") {
    out.call = SYS_fallocate;
  } else if (call == "linkat") {
    out.call = SYS_linkat;
  } else if (call == "renameat2") {
    out.call = SYS_renameat2;
  } else if (call == "open_tmpfile") {
    // The C library opens by openat; no open but one that asks for an unnamed file has the
    // bit of its own that O_TMPFILE holds beside the directory's.
    out.call = SYS_openat;
    out.flag = __O_TMPFILE;
  } else {
    return false;
  }
  return true;
}

// The filter: the architecture first, then for each denial its call (and flag), else allow.
std::vector<sock_filter> filter_of(const std::vector<denial>& denials) {
  std::vector<sock_filter> program;
  auto add = [&](sock_filter instruction) { program.push_back(instruction); };
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_architecture, 1, 0));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  for (const denial& each : denials) {
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    if (each.flag == 0) {
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(each.call), 0, 1));
      add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | each.error));
      continue;
    }
    // openat's flags are its third argument; their low word holds O_TMPFILE's bits.
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(each.call), 0, 4));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
    add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, each.flag));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, each.flag, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | each.error));
  }
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return program;
}

}  // namespace

int main(int count, char** arguments) {
  if (count < 3) {
    std::fprintf(stderr, "usage: deny_calls CALL=ERROR[,CALL=ERROR]... PROGRAM [ARGUMENT]...\n");
    return 2;
  }
  std::vector<denial> denials;
  std::string list = arguments[1];
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    denial each{};
    if (!parse_denial(std::string_view(list).substr(start, end - start), each)) {
      std::fprintf(stderr, "deny_calls: not a CALL=ERROR it knows: %s\n", list.c_str());
      return 2;
    }
    denials.push_back(each);
    start = end + 1;
  }
  std::vector<sock_filter> program = filter_of(denials);
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Without new privileges, an unprivileged process may set a filter.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::fprintf(stderr, "deny_calls: the filter was not set: %s\n", std::strerror(errno));
    return 2;
  }
  execvp(arguments[2], arguments + 2);
  std::fprintf(stderr, "deny_calls: %s: %s\n", arguments[2], std::strerror(errno));
  return 2;
}
