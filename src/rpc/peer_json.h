#pragma once
// Parsing of JSON text and CBOR received from the peer. The JSON library recurses once per
// nesting level when it reads CBOR, copies and writes, so documents are refused beyond a
// fixed depth before anything else touches them.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace zarn {

constexpr int kMaxPeerJsonDepth = 256;

// Any failure to decode a peer document: bad syntax, a number out of range (1e400),
// nesting beyond kMaxPeerJsonDepth. what() is the decoder's message with the peer bytes it
// quotes escaped and bounded as escaped() does, so it may go into any text or log line.
class PeerJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses one JSON text; throws PeerJsonError.
nlohmann::json parsePeerJson(const char* data, size_t len);
// Number of JSON texts the calling thread has given to parsePeerJson (for checks that a
// reply is parsed once, or not at all on the shortcut).
size_t peerJsonParseCount();
inline nlohmann::json parsePeerJson(const std::string& text) { return parsePeerJson(text.data(), text.size()); }

// Decodes one complete CBOR item (strict: no trailing bytes); throws PeerJsonError.
nlohmann::json parsePeerCbor(const uint8_t* data, size_t len);

}  // namespace zarn
