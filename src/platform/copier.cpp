#include "platform/copier.h"

#include <cerrno>
#include <utility>

#ifdef __linux__
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/destination.h"
#endif

namespace splyx::platform {

#ifdef __linux__

namespace {

// What the program asks of the copier, beside the two files it sends with it.
struct copy_request {
  std::int64_t offset;
  std::uint64_t size;
};

// The files a request sends: the view's and the destination.
constexpr int files_sent = 2;

union file_message_space {
  char bytes[CMSG_SPACE(sizeof(int) * files_sent)];
  cmsghdr header;
};

// The socket's message of `request`, through `part`, with `space` for its files; sent or
// received.
msghdr request_message(copy_request& request, iovec& part, file_message_space& space) {
  part = {&request, sizeof request};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = space.bytes;
  message.msg_controllen = sizeof space.bytes;
  return message;
}

// Takes the next request and its files; false when the program closed its end.
bool receive_request(int channel, copy_request& request, int (&files)[files_sent]) {
  iovec part;
  file_message_space space{};
  msghdr message = request_message(request, part, space);
  ssize_t count;
  do {
    count = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  } while (count < 0 && errno == EINTR);
  if (count != static_cast<ssize_t>(sizeof request)) return false;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS ||
      header->cmsg_len != CMSG_LEN(sizeof(int) * files_sent)) {
    return false;
  }
  std::memcpy(files, CMSG_DATA(header), sizeof files);
  return true;
}

// What the copier reads a stretch into before it writes it: twice the output buffer, and
// small enough to stay in the processor's cache between the read and the write.
constexpr std::size_t copy_block = 256 * 1024;

// Copies the stretch that `request` asks for from `source` into `destination`, at its
// position, through `block`. Read and written, not copied by the system (copy_file_range):
// while the program maps and scans the same file, the system's copy of it ran a third slower
// than this, and a system that copies nothing between the two files needs no other way.
int copy_requested(const copy_request& request, int source, int destination, char* block) {
  file to = file::borrowed(destination);
  std::uint64_t copied = 0;
  while (copied < request.size) {
    std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(request.size - copied, copy_block));
    ssize_t count =
        ::pread(source, block, wanted, request.offset + static_cast<std::int64_t>(copied));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    // The file ends before the bytes that the view showed: it shrank, which is told as
    // mapped_view::copy_to tells it.
    if (count == 0) return EFAULT;
    if (int error = to.write_all(std::string_view(block, static_cast<std::size_t>(count)));
        error != 0)
      return error;
    copied += static_cast<std::uint64_t>(count);
  }
  return 0;
}

// The copier's life: one request after the other until the program closes its end (or ends),
// answering each with its result.
[[noreturn]] void serve(int channel) {
  bool failed = false;
  copy_request request{};
  int files[files_sent];
  std::unique_ptr<char[]> block(new char[copy_block]);
  while (receive_request(channel, request, files)) {
    errno = 0;
    int result = failed ? ECANCELED : copy_requested(request, files[0], files[1], block.get());
    failed = failed || result != 0;
    ::close(files[0]);
    ::close(files[1]);
    if (::send(channel, &result, sizeof result, MSG_NOSIGNAL) != sizeof result) break;
  }
  ::_exit(0);
}

}  // namespace

std::optional<file_copier> file_copier::start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  // No signal reaches the copier before it has given up the program's handlers, which
  // would remove the program's spool.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &before);
  pid_t program = ::getpid();
  pid_t process = ::fork();
  if (process == 0) {
    forget_every_file_at_fatal_signal();
    // The copier ends with the program, however the program ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != program) ::_exit(0);
    ::close(ends[0]);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    serve(ends[1]);
  }
  int error = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(ends[1]);
  if (process < 0) {
    ::close(ends[0]);
    errno = error;
    return std::nullopt;
  }
  return file_copier(ends[0], process);
}

file_copier::~file_copier() {
  if (process_ < 0) return;
  // The copier makes what it was asked for, then finds its socket closed and ends.
  ::close(channel_);
  int status;
  while (::waitpid(process_, &status, 0) < 0 && errno == EINTR) {
  }
}

int file_copier::post(const mapped_view& view, std::size_t size, const file& destination) {
  copy_request request{view.offset_, size};
  iovec part;
  file_message_space space{};
  msghdr message = request_message(request, part, space);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int) * files_sent);
  const int files[files_sent] = {view.source_, destination.descriptor_};
  std::memcpy(CMSG_DATA(header), files, sizeof files);
  ssize_t count;
  do {
    count = ::sendmsg(channel_, &message, MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return errno == EPIPE ? ECHILD : errno;
  ++pending_;
  return 0;
}

int file_copier::take_result() {
  --pending_;
  int result;
  ssize_t count;
  do {
    count = ::recv(channel_, &result, sizeof result, 0);
  } while (count < 0 && errno == EINTR);
  if (count == static_cast<ssize_t>(sizeof result)) return result;
  return count < 0 ? errno : ECHILD;
}

#else

std::optional<file_copier> file_copier::start() {
  return std::nullopt;
}

file_copier::~file_copier() = default;

int file_copier::post(const mapped_view&, std::size_t, const file&) {
  return ENOSYS;
}

int file_copier::take_result() {
  --pending_;
  return ENOSYS;
}

#endif

file_copier::file_copier(file_copier&& other) noexcept
    : channel_(std::exchange(other.channel_, -1)),
      process_(std::exchange(other.process_, -1)),
      pending_(std::exchange(other.pending_, 0)) {}

}  // namespace splyx::platform
