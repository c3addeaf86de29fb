#pragma once
// SOF framing shared by the RPC channel and the real-time data stream:
// "SOF", a type byte, a big-endian payload length (2 bytes for type 0, 4 for type 1),
// then the payload.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zarn {

// Largest payload a type-0 frame can carry.
constexpr size_t kMaxType0Payload = 65535;

// Builds one frame. Throws std::length_error for a type-0 payload over 65535 bytes
// and std::invalid_argument for a type other than 0 or 1.
std::vector<char> writeFrame(const char* payload, size_t len, int type);
// The same into `out`, replacing its content (its capacity is reused).
void writeFrameInto(std::vector<char>& out, const char* payload, size_t len, int type);
inline std::vector<char> writeFrame(const std::string& payload, int type) {
  return writeFrame(payload.data(), payload.size(), type);
}

// Receives one complete payload; the pointer is valid only during the call.
using FrameCallback = std::function<int(char* payload, unsigned long len, char type)>;

// Incremental reader of SOF frames: accepts bytes in whatever pieces they arrive,
// keeps a partial frame between calls and hands every complete payload to a callback.
class FrameParser {
 public:
  // Result of a step that met a declared length above the limit. The frame is dropped.
  static constexpr int kOversize = -4;

  // What follows a declared length above the limit: the hunt for the next "SOF" from the
  // byte after the length (a stream whose lengths may be corrupt), or the declared number of
  // payload bytes passed over unread first (a stream whose frames are whole, where the
  // payload of a frame too long to keep must not be searched for frames).
  enum class Oversize { Resync, Skip };

  explicit FrameParser(FrameCallback defaultCallback = {}, size_t maxPayload = 8u << 20,
                       Oversize oversize = Oversize::Resync)
      : defaultCallback_(std::move(defaultCallback)), maxPayload_(maxPayload), skipOversize_(oversize == Oversize::Skip) {}

  // Consumes all `len` bytes and delivers every payload completed within them, to
  // `callback` or, when it is empty, to the default callback. Returns the result of the
  // last step: -1 when the input ended in junk, the callback's value when a frame ended
  // with the input, kOversize after an oversize length, 0 otherwise.
  int parse(const char* data, size_t len, const FrameCallback& callback = {});

  // Drops any partial frame.
  void reset();

  // While a payload is being read: the number of its bytes still missing (0 outside a payload).
  size_t payloadMissing() const { return state_ == 6 ? length_ - got_ : 0; }
  // Where the missing bytes of the payload being read go, so that a reader can receive straight
  // into the payload; nullptr outside a payload.
  char* payloadTail() {
    if (state_ != 6) return nullptr;
    if (payload_.size() < length_) payload_.resize(length_);
    return &payload_[got_];
  }
  // Takes `n` bytes written at payloadTail() (at most the missing ones) and delivers the frame
  // when it is complete. Returns what parse would return for these bytes.
  int payloadReceived(size_t n, const FrameCallback& callback = {});

  // Inside a callback: hands the payload over (its storage, no copy) by swapping it with `out`.
  // The parser reads the next payload into the storage `out` had.
  void takePayload(std::string& out) {
    out.swap(payload_);
    payload_.clear();
  }

  // Frees the payload buffer when its capacity exceeds `keep` bytes (between frames).
  void releaseBuffer(size_t keep) {
    if (payload_.capacity() > keep && payload_.empty()) std::string().swap(payload_);
  }
  size_t bufferCapacity() const { return payload_.capacity(); }

  // True while a frame is partly read.
  bool inFrame() const { return state_ != 0; }

  // Number of oversize frames dropped since the last call; clears the count.
  unsigned takeOversizeCount() {
    unsigned n = oversize_;
    oversize_ = 0;
    return n;
  }
  // Declared payload length of the last oversize frame (0 before any).
  uint32_t lastOversizeLength() const { return lastOversize_; }
  // True while the payload of an oversize frame is being passed over (Oversize::Skip).
  bool skipping() const { return state_ == 7; }

 private:
  FrameCallback defaultCallback_;
  size_t maxPayload_;
  bool skipOversize_;
  int state_ = 0;
  char type_ = 0;
  uint32_t length_ = 0;
  int lengthBytesLeft_ = 0;
  unsigned oversize_ = 0;
  uint32_t lastOversize_ = 0;
  uint32_t skipLeft_ = 0;  // payload bytes of an oversize frame still to pass over
  // The payload being read: sized to its declared length when that is known; got_ bytes in.
  std::string payload_;
  size_t got_ = 0;

  int deliver(const FrameCallback& callback);
};

}  // namespace zarn
