#pragma once
// Command-line handling shared by the examples: --help, port numbers, and a connect whose
// refusal of the address is told in words.
//
// connect takes an IPv4 literal ("192.168.0.10", "127.0.0.1") and a port 0..65535. Anything
// else (a host name such as "localhost", an address with a NUL inside, a port out of range)
// makes connect throw std::system_error before it opens anything, so a program that takes the
// address from its user catches it, as connectTo does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

// True (after printing `usage`) when the first argument is -h or --help.
inline bool helpAsked(int argc, char** argv, const char* usage) {
  if (argc < 2 || (std::strcmp(argv[1], "-h") != 0 && std::strcmp(argv[1], "--help") != 0)) return false;
  std::printf("usage: %s\n", usage);
  return true;
}

// argv[i] as a port number, or `fallback` when there is no such argument. A text that is not
// a whole number from 0 to 65535 ends the program with a message and status 2.
inline int portArg(int argc, char** argv, int i, int fallback) {
  if (argc <= i) return fallback;
  char* end = nullptr;
  const long port = std::strtol(argv[i], &end, 10);
  if (end == argv[i] || *end != '\0' || port < 0 || port > 65535) {
    std::fprintf(stderr, "not a port number (0 to 65535): %s\n", argv[i]);
    std::exit(2);
  }
  return static_cast<int>(port);
}

// client.connect(host, port) for an RpcClient, RtdeClient or ScriptClient; when the library
// refuses the address or port, prints why and returns -1 instead of letting the exception end
// the program.
template <class Client>
int connectTo(Client& client, const std::string& host, int port) {
  try {
    return client.connect(host, port);
  } catch (const std::system_error& e) {
    std::fprintf(stderr,
                 "cannot connect to %s:%d: %s\n"
                 "Give the controller's IPv4 address, such as 192.168.0.10 or 127.0.0.1 (host names are not "
                 "looked up).\n",
                 host.c_str(), port, e.what());
    return -1;
  }
}
