#pragma once
// Login digest shared by the client and the controller: the two fixed texts around the
// password, and the digest made from them (one decimal digit per byte: its set bits).

#include <string>

namespace zarn {

// Fixed texts placed before (20 characters) and after (50 characters) the password.
inline constexpr char kLoginDigestHead[] = "zarn-rpc-login-head:";
inline constexpr char kLoginDigestTail[] = ":zarn-rpc-login-tail-0123456789-abcdefghijklmnopqr";
static_assert(sizeof(kLoginDigestHead) - 1 == 20, "head text has 20 characters");
static_assert(sizeof(kLoginDigestTail) - 1 == 50, "tail text has 50 characters");

// The client's interface version text, sent with the login.
inline constexpr char kInterfaceVersionText[] = "0.26.0";

inline std::string loginDigest(const std::string& password) {
  const std::string text = kLoginDigestHead + password + kLoginDigestTail;
  std::string digest;
  digest.reserve(text.size());
  for (unsigned char byte : text) digest.push_back(static_cast<char>('0' + __builtin_popcount(byte)));
  return digest;
}

}  // namespace zarn
