#include "rpc/frame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zarn {

std::vector<char> writeFrame(const char* payload, size_t len, int type) {
  std::vector<char> out;
  writeFrameInto(out, payload, len, type);
  return out;
}

void writeFrameInto(std::vector<char>& out, const char* payload, size_t len, int type) {
  if (type != 0 && type != 1) throw std::invalid_argument("frame type must be 0 or 1");
  if (type == 0 && len > kMaxType0Payload)
    throw std::length_error("payload of " + std::to_string(len) + " bytes does not fit a type-0 frame");
  if (type == 1 && len > UINT32_MAX)
    throw std::length_error("payload does not fit a frame");
  const int lengthBytes = type == 0 ? 2 : 4;
  out.clear();
  out.reserve(4 + lengthBytes + len);
  out.insert(out.end(), {'S', 'O', 'F', static_cast<char>(type)});
  for (int i = lengthBytes - 1; i >= 0; --i) out.push_back(static_cast<char>((len >> (8 * i)) & 0xFF));
  out.insert(out.end(), payload, payload + len);
}

void FrameParser::reset() {
  state_ = 0;
  type_ = 0;
  length_ = 0;
  lengthBytesLeft_ = 0;
  skipLeft_ = 0;
  payload_.clear();
  got_ = 0;
}

int FrameParser::deliver(const FrameCallback& callback) {
  // Ready for the next frame even when the callback throws: the payload is done with.
  struct ResetAfter {
    FrameParser& parser;
    ~ResetAfter() { parser.reset(); }
  } resetAfter{*this};
  const FrameCallback& cb = callback ? callback : defaultCallback_;
  return cb ? cb(payload_.data(), payload_.size(), type_) : 0;
}

int FrameParser::payloadReceived(size_t n, const FrameCallback& callback) {
  if (state_ != 6) return 0;
  got_ += std::min<size_t>(n, length_ - got_);
  return got_ == length_ ? deliver(callback) : 0;
}

int FrameParser::parse(const char* data, size_t len, const FrameCallback& callback) {
  int result = 0;
  size_t i = 0;
  while (i < len) {
    const char byte = data[i];
    switch (state_) {
      case 0:  // hunting for 'S'
        ++i;
        if (byte == 'S') {
          state_ = 1;
          result = 0;
        } else {
          result = -1;
        }
        break;
      case 1:  // 'O', or re-examine the byte from the start
      case 2:  // 'F', likewise
        if (byte == (state_ == 1 ? 'O' : 'F')) {
          ++i;
          ++state_;
          result = 0;
        } else {
          result = state_ == 1 ? -2 : -3;
          state_ = 0;
        }
        break;
      case 3:  // type byte
        ++i;
        type_ = byte;
        state_ = 4;
        result = 0;
        break;
      case 4:  // first length byte; an unknown type restarts the hunt at this byte
        result = 0;
        if (type_ != 0 && type_ != 1) {
          state_ = 0;
          break;
        }
        ++i;
        length_ = static_cast<uint8_t>(byte);
        lengthBytesLeft_ = type_ == 0 ? 1 : 3;
        state_ = 5;
        break;
      case 5:  // remaining length bytes, most significant first
        ++i;
        length_ = (length_ << 8) | static_cast<uint8_t>(byte);
        result = 0;
        if (--lengthBytesLeft_ == 0) {
          if (length_ > maxPayload_) {
            ++oversize_;
            lastOversize_ = length_;
            reset();
            if (skipOversize_) {
              skipLeft_ = lastOversize_;
              state_ = 7;
            }
            result = kOversize;
            break;
          }
          payload_.reserve(length_);  // filled as the bytes arrive, not zeroed first
          got_ = 0;
          state_ = 6;
        }
        break;
      case 7: {  // the payload of an oversize frame, passed over unread
        const size_t take = std::min<size_t>(len - i, skipLeft_);
        i += take;
        skipLeft_ -= static_cast<uint32_t>(take);
        if (skipLeft_ == 0) state_ = 0;
        break;
      }
      default:
        break;
    }
    if (state_ == 6) {  // payload bytes; a frame of length 0 completes at once
      const size_t take = std::min<size_t>(len - i, length_ - got_);
      if (take > 0 && payload_.size() == got_)
        payload_.append(data + i, take);
      else if (take > 0)  // sized by payloadTail
        std::memcpy(&payload_[got_], data + i, take);
      got_ += take;
      i += take;
      result = 0;
      if (got_ == length_) result = deliver(callback);
    }
  }
  return result;
}

}  // namespace zarn
