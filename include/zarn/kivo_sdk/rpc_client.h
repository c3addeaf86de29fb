#pragma once
// The client of the controller's RPC channel. Create it with std::make_shared, connect,
// login, then reach the interfaces through the KivoApi getters:
//
//   auto rpc = std::make_shared<zarn::kivo_sdk::RpcClient>();
//   rpc->connect("192.168.0.1", 30004);
//   rpc->login("user", "password");
//   auto pose = rpc->getRobotInterface("robot1")->getRobotState()->getTcpPose();
//
// Calls run in the caller's thread, one request at a time per client.
//
// Fork: a client made in another process (inherited by a forked child) is inert there:
// every method, and every method of the interfaces reached through it, answers at once
// without taking a lock (whatever the parent's other threads were doing at the fork): it
// reports itself not connected, refuses to connect (-8), login gives -1, remote calls fail
// with -1, the robot and axis names are empty; it never reads or writes the shared socket,
// and dropping or destroying it,
// or the child's exit, never shuts down or closes the shared connection, touches the
// parent's event set or joins a thread the child does not have; the parent goes on as if
// nothing happened. Clients the child makes itself work as usual, globals included.

#include <string>

#include "zarn/common_interface/kivo_api.h"
#include "zarn/log.h"
#include "zarn/export.h"

namespace zarn {
namespace kivo_sdk {

class ZARN_API RpcClient : public common_interface::KivoApi {
 public:
  RpcClient();
  ~RpcClient() override;

  // Connects and checks the controller's interface version. Returns 0 (at once, sending
  // nothing, when a connection whose check passed is open), -8 connection refused, -6
  // version query not implemented by the controller, -7 version query failed (after -6 and
  // -7 the connection stays open; the next connect replaces it), -15 incompatible interface
  // version, -99999 unknown failure. `ip` is an IPv4 literal ("192.168.0.10"; host names
  // are not looked up, an IPv6 literal gives -8). A value that names no endpoint throws
  // std::system_error with code std::errc::invalid_argument and a text naming the value,
  // before anything is sent: an address text that is not an IP literal, one with a NUL
  // character inside, a port outside 0..65535 (checked first, even when connected). An empty
  // address with port 0 connects to the local socket "/run/zarn/rpc.socket", an absolute
  // path with port 0 to that local socket. Making the connection waits at most 5 s (an
  // address that does not answer gives -8 after 5 s, logged as timed out); disconnect from
  // another thread, the destructor and so exit() end a connect in progress at once (-8).
  // A connect to a port of this machine where nothing listens, which the system may give that
  // same port and so connect to itself, is refused as such (-8).
  // Descriptors 0, 1 and 2: the client's socket never takes one, even when the program closed
  // them. Another thread may close and refill them at any time (close, then open or dup2, as a
  // daemon does) while clients are made, connect, work and are destroyed: no call hangs or
  // throws for it. What such a program may see: connect failing (-8, logged) should that thread
  // take the slot from each of 1000 sockets in a row; a descriptor that thread opens right
  // after its close numbered above 2, the slot left closed (the socket held it for that
  // instant); and, within a few instructions, the file it put there at that instant closed
  // again. A dup2 onto 0, 1 or 2 without a close before it leaves no such instant.
  int connect(const std::string& ip, int port);
  // Also from another thread during a call: the call ends at once (-7) and disconnect
  // returns within 100 ms.
  int disconnect();
  // Probes the connection; a connection the peer closed is dropped.
  bool hasConnected();

  // Logs in and fetches the robot and axis directory. Returns 0 once logged in with the
  // robot list fetched, -1 when not connected (never connected, or the connection was found
  // lost), -7 when the controller rejects the credentials, -5 for a user name containing a
  // line feed, or the code of a failed login exchange (-6 time-out, -4 busy, -5 send failed,
  // -7 receive failed); on these failures the client is not logged in and no directory is
  // fetched. The same codes in exception-free mode.
  // Once logged in, a failed fetch of the robot list (the connection dropped, no reply in
  // time, the controller refusing "getRobotNames") throws KivoException -1 with a text
  // headed "getRobotNames-"; in exception-free mode login returns that call's own code
  // instead (-1, -4 to -7 or -9 to -14, as for any remote call), which errorCode() gives in
  // both modes. So 0 means the robots are there. After such a failure the client may still
  // be logged in, and the directory keeps what an earlier login fetched (nothing at first).
  // A failed fetch of the axis list is dropped in both modes (the axis names stay as they were).
  int login(const std::string& user, const std::string& password);
  // Ends the logged-in state and forgets the robots (the connection stays open).
  int logout();
  bool hasLogined();

  // Reply time-out of every later request (default 100 ms); values not above 0 are ignored.
  int setRequestTimeout(int milliseconds);
  // Handler of this client's log lines (an empty handler is ignored). It runs in the thread
  // of the call that logs, once that call has released the client's locks: it may call any
  // method of this client except its destructor, remote calls included (a remote call made
  // there runs after the exchange that logged has ended). An exception it throws is dropped.
  // Lines logged while the destructor runs (it disconnects and logs as disconnect does)
  // reach the handler too, on the destroying thread: a handler must not reach this client
  // through an owner that is being reset or destroyed (a unique_ptr in reset(), a
  // shared_ptr whose last copy goes), which is already empty or half gone then. A handler
  // replaced here is destroyed after the client's lock is released: its destructor may call
  // this client.
  void setLogHandler(const LogHandler& handler);
  // In exception-free mode a failed call returns its sample value instead of throwing;
  // errorCode() then tells the failure.
  int setExceptionFree(bool enable);
  // The calling thread's code of its last failed call.
  int errorCode();
  // Asks the controller to shut down (only when logged in).
  int shutdown();

 private:
  bool inherited() const;  // made in another process: every entry answers at once
};

}  // namespace kivo_sdk
}  // namespace zarn
