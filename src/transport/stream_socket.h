#pragma once
// Socket code shared by the RPC, real-time and script connectors: close-on-exec socket
// creation, address parsing, bounded waits, writes and reads on a stream socket's descriptor
// (never blocking past a deadline, never raising SIGPIPE), the peek probe of the peer,
// option setting and thread naming.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include <asio.hpp>

namespace zarn {

using SteadyTime = std::chrono::steady_clock::time_point;

// Why a socket could not be made ready: the step that failed ("open", "set_option") and its
// error. Empty when all went well.
struct SocketFault {
  const char* step = nullptr;
  std::error_code ec;
  explicit operator bool() const { return step != nullptr; }
  // "step: the error's text"
  std::string text() const;
};
// Opens `socket` for TCP over IPv4 on a descriptor numbered 3 or more (openStreamSocket).
SocketFault openTcpV4(asio::ip::tcp::socket& socket);

// The text of an error as logged. An error of asio's own category (the end of a stream and
// the like) is named without calling into that category: its object is a function-local
// static, which a process's exit may destroy while a receive thread still reports a read.
std::string errorText(const std::error_code& ec);

// Why `ip` and `port` cannot be handed to a connect: a port outside 0..65535 (the system
// would take it modulo 65536, another port) or an address with a NUL inside (the system
// would read it only up to the NUL, another address). Checked before any socket is opened.
enum class EndpointFault { None, PortOutOfRange, NulInAddress };
EndpointFault endpointFault(const std::string& ip, long long port);
// The message naming the fault and the value refused.
std::string endpointFaultText(EndpointFault fault, const std::string& ip, long long port);
// Its part for a port outside 0..65535 given as decimal digits (Python's may exceed 64 bits).
std::string portFaultText(const std::string& digits);
// An address as every message quotes it: bounded, with control characters and invalid UTF-8
// escaped as escaped() does (transport/text.h), so that no given byte reaches a terminal raw.
std::string addressText(const std::string& ip);
// What connect is given as its address: an IP literal, or (RPC only) a local socket's path.
enum class AddressKind { IpLiteral, LocalPath };
// The entry check of the RPC, real-time and script clients' connect, made before anything
// else, connected or not: throws std::system_error (std::errc::invalid_argument) with that
// message on a fault, or, for an IP literal, with parseAddress's message when `ip` is not one.
void checkEndpoint(const std::string& ip, long long port, AddressKind kind = AddressKind::IpLiteral);

// Parses an IPv4 or IPv6 literal. A text that is not one throws std::system_error with code
// std::errc::invalid_argument whose text names the address.
asio::ip::address parseAddress(const std::string& ip);

// Whether a wait runs the calling thread's interrupt check (transport/wait_interrupt.h).
enum class WaitKind { Plain, Interruptible };

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or `deadline` passes. Returns >0
// when ready (or when the socket has an error or hang-up the next call reports), 0 at the
// deadline, -1 on a poll failure (errno set). A wake from poll's own cap or EINTR waits on.
// An interruptible wait may end by throwing WaitInterrupted.
int waitReady(int fd, short events, SteadyTime deadline, WaitKind kind = WaitKind::Plain);

// Writes [data, data+len) to `fd`, waiting for room until `deadline`. `written` receives
// the number of bytes accepted. Returns an empty code when all were written, timed_out
// when the deadline passed, or the socket's error. An interruptible wait may end by
// throwing WaitInterrupted; `written` then tells how much went out.
std::error_code sendAll(int fd, const char* data, size_t len, SteadyTime deadline, size_t& written,
                        WaitKind kind = WaitKind::Plain);
// The same for at most kMaxSendPieces pieces written as one stream, in order, without joining
// them first (more: invalid_argument, nothing written).
constexpr size_t kMaxSendPieces = 4;
struct SendPiece {
  const char* data;
  size_t len;
};
std::error_code sendAll(int fd, const SendPiece* pieces, size_t count, SteadyTime deadline, size_t& written,
                        WaitKind kind = WaitKind::Plain);

// Receives what is available into `buf` (at most `cap` bytes), waiting until `deadline`.
// Returns the byte count (0 at end of stream) or -1 with `ec` set (timed_out included).
long recvSome(int fd, char* buf, size_t cap, SteadyTime deadline, std::error_code& ec,
              WaitKind kind = WaitKind::Plain);

// Longest a client's connect waits for the controller to complete the TCP handshake (an
// address that does not answer, a listener whose queue is full). The system's own SYN
// retries would wait 7 s on loopback and minutes on a network.
constexpr std::chrono::milliseconds kConnectTimeout{5000};

// The connect in progress of one client (and the script client's send), which another thread
// ends at once: disconnect, the client's destruction and so the process's exit. The waiting
// thread registers the attempt's socket from begin() to end(); wake() shuts it down, which ends
// the handshake's wait, a write's wait for room and any read on it at once. Its lock is a leaf
// (taken last, nothing inside it).
class ConnectWaker {
 public:
  // The waiting thread: `fd` is the attempt's socket from now on. False after close() and
  // between hold() and release(): no attempt may start.
  bool begin(int fd);
  // The connecting thread: the attempt is over. True when it was woken meanwhile.
  bool end();
  // Whether the attempt in progress was woken.
  bool woken();
  // Any thread: ends the attempt in progress, if any.
  void wake();
  // Any thread: wake(), and every later begin() fails (the client is being destroyed).
  void close();
  // Any thread, before it waits for the lock the attempts run under: wake(), and begin()
  // fails until the matching release(), so that an attempt about to begin cannot keep the
  // lock past the wake. Holds nest.
  void hold();
  void release();

 private:
  std::mutex mutex_;
  int fd_ = -1;
  bool woken_ = false;
  bool closed_ = false;
  int holds_ = 0;
};

// Ends the attempt begun on `waker` as the scope ends (connect's early returns and throws).
struct ConnectAttemptEnd {
  ConnectWaker& waker;
  ~ConnectAttemptEnd() { (void)waker.end(); }
};

// Connects the blocking TCP socket `fd` to `addr`, waiting until `deadline` at most. The
// attempt runs non-blocking and is waited for interruptibly; `waker` (when given, with `fd`
// begun there) ends it at once. `fd` is blocking again afterwards. Returns empty on success,
// timed_out at the deadline, operation_canceled when woken, else the connect's error.
// A connect to a port of this machine where nothing listens may be given that same port as
// its own and connect the socket to itself (a simultaneous open): such a connection is
// dropped at once, leaving no TIME-WAIT on the port (a controller started there can bind it),
// and reported as the refused connect it is (connection_refused).
std::error_code connectStream(int fd, const void* addr, size_t len, SteadyTime deadline,
                              ConnectWaker* waker = nullptr);
// For tests: when set, called with the socket and the address just before connectStream's
// connect (a test binds the socket to the address itself, which makes the connect land on
// itself). Null by default.
using BeforeConnectHook = void (*)(int fd, const void* addr, size_t len);
void setBeforeConnectHook(BeforeConnectHook hook);
// The message of a failed connect as logged: "timed out after 5000 ms" for a time-out, the
// system's text otherwise.
std::string connectFailureText(const std::error_code& ec, std::chrono::milliseconds bound = kConnectTimeout);

// Shuts the connection down both ways, then closes the descriptor; returns close's result. The
// shutdown reaches the peer even while a forked child still holds a copy of the descriptor,
// which a close alone would leave open. Only for the process that made the connection.
int shutdownAndClose(int fd);

// Peeks at one byte without consuming it: false with `ec` set when the peer ended the
// stream or the socket failed; true when data waits or nothing has arrived yet.
bool peerAlive(int fd, std::error_code& ec);
// Whether the peer has ended its side of the stream or the connection failed, seen also
// behind received bytes not read yet (where a peek finds data): the end of the stream
// (asio's eof) or the socket's error; empty while the peer's side is open. Waits for nothing.
std::error_code peerEnded(int fd);

// setsockopt whose result is not examined.
void setSocketOptionUnchecked(int fd, int level, int name, int value);
// SO_RCVTIMEO and SO_SNDTIMEO.
void setSocketTimeoutsUnchecked(int fd, int seconds);
// SO_SNDTIMEO alone, in milliseconds (bounds a blocking write or local connect; 0: none).
void setSendTimeoutUnchecked(int fd, int milliseconds);
// SO_RCVTIMEO alone, in milliseconds (bounds a blocking read).
void setReceiveTimeoutUnchecked(int fd, int milliseconds);
// TCP_QUICKACK 1, asked before a read waits.
void setQuickAck(int fd);
// SO_KEEPALIVE 1 (when asked), TCP_NODELAY 1 and two SYN retries on a TCP client socket;
// the first two are checked: a failure is named "set_option".
SocketFault setTcpClientOptions(int fd, bool keepAlive);

// Names the calling thread (at most 15 characters are kept).
void setCurrentThreadName(const char* name);

}  // namespace zarn
