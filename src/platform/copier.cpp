#include "platform/copier.h"

#include <cerrno>
#include <utility>

#ifdef __linux__
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/destination.h"
#endif

namespace splyx::platform {

#ifdef __linux__

namespace {

// What the program asks of the copier, beside the files it sends with it: the view's file and
// the destination for a copy, the destination alone for a write.
struct copy_request {
  // Where the stretch starts in the view's file, for a copy.
  std::int64_t offset;
  std::uint64_t size;
  // Where the bytes to write are, in the memory that the two processes share; 0 for a copy.
  std::uint64_t memory;
};

// The most files a request sends.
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

// How many files `request` comes with.
int files_of(const copy_request& request) {
  return request.memory != 0 ? 1 : 2;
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
  std::size_t files_size = sizeof(int) * static_cast<std::size_t>(files_of(request));
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS ||
      header->cmsg_len != CMSG_LEN(files_size)) {
    return false;
  }
  std::memcpy(files, CMSG_DATA(header), files_size);
  return true;
}

// Sends `request` with its files; 0, or the error number.
int send_request(int channel, copy_request request, const int (&files)[files_sent]) {
  iovec part;
  file_message_space space{};
  msghdr message = request_message(request, part, space);
  std::size_t files_size = sizeof(int) * static_cast<std::size_t>(files_of(request));
  message.msg_controllen = CMSG_SPACE(files_size);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(files_size);
  std::memcpy(CMSG_DATA(header), files, files_size);
  ssize_t count;
  do {
    count = ::sendmsg(channel, &message, MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return errno == EPIPE ? ECHILD : errno;
  return 0;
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

// Closes every file descriptor but `kept`, where the system can at once; else leaves them.
void close_all_but(int kept) {
  if (kept > 0) ::close_range(0, static_cast<unsigned>(kept) - 1, 0);
  ::close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
}

// Makes what `request` asks for: 0, or the error number.
int serve_request(const copy_request& request, const int (&files)[files_sent], char* block) {
  if (request.memory == 0) return copy_requested(request, files[0], files[1], block);
  file to = file::borrowed(files[0]);
  return to.write_all(std::string_view(reinterpret_cast<const char*>(request.memory),
                                       static_cast<std::size_t>(request.size)));
}

// The copier's life: one request after the other until the program closes its end (or ends),
// answering each with its result.
[[noreturn]] void serve(int channel) {
  bool failed = false;
  copy_request request{};
  int files[files_sent];
  // From the system, not the C library, whose memory may lie in pages kept out of the copier
  // (advise_huge_pages): the copier reads nothing of the program's memory but what the two
  // share and the program's static data.
  void* block =
      ::mmap(nullptr, copy_block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) ::_exit(0);
  while (receive_request(channel, request, files)) {
    errno = 0;
    int result = failed ? ECANCELED : serve_request(request, files, static_cast<char*>(block));
    failed = failed || result != 0;
    for (int index = 0; index < files_of(request); ++index) {
      ::close(files[index]);
    }
    if (::send(channel, &result, sizeof result, MSG_NOSIGNAL) != sizeof result) break;
  }
  ::_exit(0);
}

}  // namespace

std::optional<file_copier> file_copier::start(std::size_t shared_size) {
  // Made before the copier, which finds it at the same addresses.
  void* shared = nullptr;
  if (shared_size > 0) {
    shared =
        ::mmap(nullptr, shared_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return std::nullopt;
  }
  auto give_up = [&] {
    int error = errno;
    if (shared != nullptr) ::munmap(shared, shared_size);
    errno = error;
    return std::nullopt;
  };
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return give_up();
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
    // A reader that went away fails the copier's write, which the program then takes as its
    // own (signal_closed_pipe).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // The copier ends with the program, however the program ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != program) ::_exit(0);
    // The copier holds none of the program's files (each request brings its own), nor the
    // sockets of other copiers: only its end of its own.
    ::close(ends[0]);
    close_all_but(ends[1]);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    serve(ends[1]);
  }
  int error = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(ends[1]);
  if (process < 0) {
    ::close(ends[0]);
    errno = error;
    return give_up();
  }
  file_copier copier(ends[0], process);
  copier.shared_ = static_cast<char*>(shared);
  copier.shared_size_ = shared_size;
  return copier;
}

file_copier::~file_copier() {
  if (process_ < 0) return;
  // The copier makes what it was asked for, then finds its socket shut and ends. Shut, not
  // only closed: a copier started after this one was forked holding this end too.
  ::shutdown(channel_, SHUT_WR);
  ::close(channel_);
  int status;
  while (::waitpid(process_, &status, 0) < 0 && errno == EINTR) {
  }
  if (shared_ != nullptr) ::munmap(shared_, shared_size_);
}

int file_copier::post(const mapped_view& view, std::size_t size, const file& destination) {
  int error =
      send_request(channel_, {view.offset_, size, 0}, {view.source_, destination.descriptor_});
  if (error == 0) ++posted_;
  return error;
}

int file_copier::post_write(std::string_view bytes, const file& destination) {
  // Only bytes that the copier sees where the program does.
  if (bytes.data() < shared_ || bytes.data() + bytes.size() > shared_ + shared_size_) {
    return EINVAL;
  }
  int error =
      send_request(channel_, {0, bytes.size(), reinterpret_cast<std::uintptr_t>(bytes.data())},
                   {destination.descriptor_, -1});
  if (error == 0) ++posted_;
  return error;
}

int file_copier::take_result() {
  ++taken_;
  int result;
  ssize_t count;
  do {
    count = ::recv(channel_, &result, sizeof result, 0);
  } while (count < 0 && errno == EINTR);
  if (count == static_cast<ssize_t>(sizeof result)) return result;
  return count < 0 ? errno : ECHILD;
}

#else

std::optional<file_copier> file_copier::start(std::size_t) {
  return std::nullopt;
}

file_copier::~file_copier() = default;

int file_copier::post(const mapped_view&, std::size_t, const file&) {
  return ENOSYS;
}

int file_copier::post_write(std::string_view, const file&) {
  return ENOSYS;
}

int file_copier::take_result() {
  ++taken_;
  return ENOSYS;
}

#endif

file_copier::file_copier(file_copier&& other) noexcept
    : channel_(std::exchange(other.channel_, -1)),
      process_(std::exchange(other.process_, -1)),
      shared_(std::exchange(other.shared_, nullptr)),
      shared_size_(std::exchange(other.shared_size_, 0)),
      posted_(std::exchange(other.posted_, 0)),
      taken_(std::exchange(other.taken_, 0)) {}

}  // namespace splyx::platform
