#include "transport/standard_descriptors.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn {

namespace {

constexpr int kFirstFree = STDERR_FILENO + 1;
// above()'s answer when the slot was taken by another thread: make another.
constexpr int kTaken = -2;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Closes standard descriptor `fd` while it still holds `file`: another thread may have closed
// it and put a file of its own there.
void closeIfStill(int fd, const struct stat& file) {
  struct stat now {};
  if (::fstat(fd, &now) == 0 && sameFile(now, file)) ::close(fd);
}

// `fd`, just made by the calling thread (or -1 with errno), numbered 3 or more: on 0, 1 or 2 it
// is copied above, and the copy is kept when `made(copy, its stat)` finds what was made there.
// kTaken when another thread closed the slot or put its own file there first.
template <class Made>
int above(int fd, const Made& made) {
  if (fd < 0 || fd >= kFirstFree) return fd;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
  if (copy < 0) return errno == EBADF ? kTaken : -1;
  struct stat file {};
  if (::fstat(copy, &file) != 0 || !made(copy, file)) {
    ::close(copy);
    return kTaken;  // the slot holds another thread's file: that one is left alone
  }
  closeIfStill(fd, file);
  return copy;
}

template <class Make, class Made>
int makeAbove(const Make& make, const Made& made) {
  for (int attempt = 0; attempt < kDescriptorAttempts; ++attempt) {
    const int fd = above(make(), made);
    if (fd != kTaken) return fd;
  }
  errno = EBUSY;
  return -1;
}

int intOption(int fd, int name) {
  int value = -1;
  socklen_t len = sizeof value;
  return ::getsockopt(fd, SOL_SOCKET, name, &value, &len) == 0 ? value : -1;
}

// Whether `fd` is a stream socket of `family` that nothing has connected or bound to listen.
bool freshStreamSocket(int fd, const struct stat& file, int family) {
  if (!S_ISSOCK(file.st_mode) || intOption(fd, SO_DOMAIN) != family || intOption(fd, SO_TYPE) != SOCK_STREAM ||
      intOption(fd, SO_ACCEPTCONN) != 0)
    return false;
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 && errno == ENOTCONN;
}

}  // namespace

int openStreamSocket(int family, int protocol) {
  return makeAbove([&] { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, protocol); },
                   [&](int fd, const struct stat& file) { return freshStreamSocket(fd, file, family); });
}

int openFile(const char* path, int flags, mode_t mode) {
  return makeAbove([&] { return ::open(path, flags | O_CLOEXEC, mode); },
                   [&](int, const struct stat& file) {
                     struct stat named {};
                     return ::stat(path, &named) == 0 && sameFile(named, file);
                   });
}

namespace {

// While it lives, each standard descriptor that was closed when it began holds a placeholder,
// so that descriptors opened meanwhile are numbered 3 or more. A placeholder is a path-only
// descriptor (writes to it fail, as to the closed descriptor), which no program puts on 0, 1 or
// 2 itself: one that is no longer there is not closed.
class StandardDescriptorsHeld {
 public:
  StandardDescriptorsHeld() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
      // The lowest free descriptor: this one, unless another thread took it meanwhile.
      const int held = ::open("/dev/null", O_PATH | O_CLOEXEC);
      if (held < 0) return;
      struct stat file {};
      if (held >= kFirstFree || ::fstat(held, &file) != 0) {
        ::close(held);
        continue;
      }
      held_[held] = file;
      holds_[held] = true;
    }
  }
  ~StandardDescriptorsHeld() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      const int flags = holds_[fd] ? ::fcntl(fd, F_GETFL) : -1;
      if (flags >= 0 && (flags & O_PATH) != 0) closeIfStill(fd, held_[fd]);
    }
  }
  StandardDescriptorsHeld(const StandardDescriptorsHeld&) = delete;
  StandardDescriptorsHeld& operator=(const StandardDescriptorsHeld&) = delete;

 private:
  struct stat held_[3] = {};
  bool holds_[3] = {false, false, false};
};

std::atomic<BeforeIoContextHook> gBeforeIoContext{nullptr};

// Asio keeps its reactor's descriptors private. The rules of access do not apply to the names in
// an explicit instantiation: this one hands out pointers to those members.
using asio::detail::epoll_reactor;
using WakeUp = asio::detail::select_interrupter;
static_assert(std::is_same_v<asio::detail::reactor, epoll_reactor>, "the context waits with epoll");
static_assert(std::is_same_v<WakeUp, asio::detail::eventfd_select_interrupter>, "woken through an event counter");

template <typename Tag, typename Tag::Type kMember>
struct Reach {
  friend typename Tag::Type member(Tag) { return kMember; }
};
// A tag naming a member of type `FieldType` of `Class`; member(Tag{}) is its pointer.
#define ZARN_MEMBER_TAG(Tag, Class, FieldType) \
  struct Tag {                                 \
    using Type = FieldType Class::*;           \
    friend Type member(Tag);                   \
  }
ZARN_MEMBER_TAG(EventSet, epoll_reactor, int);
ZARN_MEMBER_TAG(Timer, epoll_reactor, int);
ZARN_MEMBER_TAG(Waker, epoll_reactor, WakeUp);
ZARN_MEMBER_TAG(WakeRead, WakeUp, int);
ZARN_MEMBER_TAG(WakeWrite, WakeUp, int);
#undef ZARN_MEMBER_TAG
template struct Reach<EventSet, &epoll_reactor::epoll_fd_>;
template struct Reach<Timer, &epoll_reactor::timer_fd_>;
template struct Reach<Waker, &epoll_reactor::interrupter_>;
template struct Reach<WakeRead, &WakeUp::read_descriptor_>;
template struct Reach<WakeWrite, &WakeUp::write_descriptor_>;

// One of a context's own descriptors (-1: none) and the kinds /proc names it by.
struct Own {
  int* fd;
  std::string_view kind, otherKind;
};

// The event set, the timer, and the wake-up's two ends (one event counter, or a pipe's ends
// where the system had no event counter to give).
std::array<Own, 4> ownDescriptors(asio::io_context& io) {
  auto& reactor = asio::use_service<epoll_reactor>(io);
  auto& wake = reactor.*member(Waker{});
  constexpr std::string_view kEventCounter = "anon_inode:[eventfd]", kPipe = "pipe:";
  return {{{&(reactor.*member(EventSet{})), "anon_inode:[eventpoll]", {}},
           {&(reactor.*member(Timer{})), "anon_inode:[timerfd]", {}},
           {&(wake.*member(WakeRead{})), kEventCounter, kPipe},
           {&(wake.*member(WakeWrite{})), kEventCounter, kPipe}}};
}

bool standard(int fd) { return fd >= 0 && fd < kFirstFree; }

// Whether /proc names descriptor `fd` with `kind` at its start.
bool ofKind(int fd, std::string_view kind) {
  if (kind.empty()) return false;
  char link[32], target[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target);
  return n > 0 && std::string_view(target, static_cast<size_t>(n)).substr(0, kind.size()) == kind;
}

bool anyStandard(asio::io_context& io) {
  for (const Own& own : ownDescriptors(io))
    if (standard(*own.fd)) return true;
  return false;
}

// The context forgets its descriptors on 0, 1 or 2, closing each that is still of its kind (not
// a file another thread put there since).
void letStandardGo(asio::io_context& io) {
  const auto own = ownDescriptors(io);
  for (const Own& o : own) {
    const int fd = *o.fd;
    if (!standard(fd)) continue;
    if (ofKind(fd, o.kind) || ofKind(fd, o.otherKind)) ::close(fd);
    for (const Own& same : own)
      if (*same.fd == fd) *same.fd = -1;  // an event counter is both ends of the wake-up
  }
}

}  // namespace

void setBeforeIoContextHook(BeforeIoContextHook hook) { gBeforeIoContext.store(hook); }

IoContext openIoContext() {
  std::unique_ptr<asio::io_context> io;
  for (int build = 1;; ++build) {
    // The earlier context keeps its slots while the next one opens, so none lands there again.
    std::unique_ptr<asio::io_context> earlier = std::move(io);
    {
      const StandardDescriptorsHeld held;
      if (const BeforeIoContextHook hook = gBeforeIoContext.load()) hook();
      io = std::make_unique<asio::io_context>();
      // The context opens its descriptors with its first timer or socket.
      const asio::steady_timer opensTheContext(*io);
    }
    if (earlier) {
      letStandardGo(*earlier);
      earlier.reset();
    }
    // Checked after the earlier one went: its numbers may have been given to this one.
    if (!anyStandard(*io)) return {std::move(io), true};
    if (build == kDescriptorAttempts) {
      letStandardGo(*io);
      return {std::move(io), false};
    }
  }
}

}  // namespace zarn
