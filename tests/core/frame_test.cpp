/*
 * Tests FrameParser and writeFrame. Each frame is built with writeFrame, then fed to a parser
 * whole or cut into pieces, and the test checks the delivered payloads, the return codes and the
 * parser's state. The wire format is "SOF", a type byte, a length field and the payload. Type 0
 * has a two-byte length and type 1 a four-byte length. The parser's callback returns a value, and
 * parse passes that value back once a frame has been delivered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rpc/frame.h"

namespace zarn {
namespace {

std::string frame(int type, const std::string& payload) {
  auto f = writeFrame(payload, type);
  return std::string(f.begin(), f.end());
}

struct FrameCase {
  const char* name;
  std::string bytes;
  std::vector<size_t> cuts;  // feed the bytes in pieces cut at these offsets; {0} = one byte per call
  std::vector<std::string> payloads;
  // The value that the final parse call returns. The cases expect 7 (the callback's value) when
  // that call delivered a frame, 0 when it ended inside a frame, and -1 when it ended on bytes
  // that complete no frame.
  int lastResult;
  bool inFrameAfter = false;
  size_t limit = 8u << 20;  // largest payload the parser accepts
};

// A real cut at offset 0 would only feed an empty first piece, so {0} can mark the
// one-byte-per-call mode.
const std::vector<size_t> kEveryByte = {0};

TEST(FrameParser, Table) {
  const std::string f1 = frame(1, "{}");
  const std::vector<FrameCase> cases = {
      {"one frame whole", f1, {}, {"{}"}, 7},
      {"one byte per call", f1, kEveryByte, {"{}"}, 7},
      {"cut after first length byte", f1, {5}, {"{}"}, 7},
      {"cut after second length byte", f1, {6}, {"{}"}, 7},
      {"cut after third length byte", f1, {7}, {"{}"}, 7},
      {"junk before", "xx" + f1, {}, {"{}"}, 7},
      {"junk only", "xyz", {}, {}, -1},
      {"S O X then a frame", "SOX" + f1, {}, {"{}"}, 7},
      {"S S O F is a valid start", "S" + f1, {}, {"{}"}, 7},
      {"two frames in one input", f1 + frame(0, "[1]"), {}, {"{}", "[1]"}, 7},
      {"frame then start of another", f1 + frame(1, "abc").substr(0, 6), {}, {"{}"}, 0, true},
      {"type 0 with length 0", frame(0, ""), {}, {""}, 7},
      {"unknown type is skipped", std::string("SOF\x02\x00\x02{}", 8) + f1, {}, {"{}"}, 7},
      {"a whole frame right after an unknown type byte", "SOF\x02" + f1, {}, {"{}"}, 7},
      {"the same, one byte per call", "SOF\x02" + f1, kEveryByte, {"{}"}, 7},
      {"frame then junk", f1 + "zz", {}, {"{}"}, -1},
      {"payload of exactly the limit", frame(1, std::string(16, 'a')), {}, {std::string(16, 'a')}, 7, false, 16},
      {"exactly the limit, one byte per call", frame(0, std::string(16, 'a')), kEveryByte, {std::string(16, 'a')}, 7,
       false, 16},
      {"limit + 1 dropped, the next frame read", frame(1, std::string(17, 'a')) + f1, {}, {"{}"}, 7, false, 16},
      {"limit + 1 alone", frame(0, std::string(17, 'a')), {}, {}, -1, false, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    // The constructor gets an empty callback; each parse call supplies its own callback instead.
    FrameParser parser({}, c.limit);
    auto cb = [&](char* p, unsigned long len, char) {
      got.emplace_back(p, len);
      return 7;
    };
    std::vector<size_t> cuts = c.cuts;
    if (cuts == kEveryByte) {
      cuts.clear();
      for (size_t k = 1; k < c.bytes.size(); ++k) cuts.push_back(k);
    }
    // Cuts are absolute offsets, so the last one must be the end of the bytes; with no cuts the
    // whole input goes in one call.
    cuts.push_back(c.bytes.size());
    size_t from = 0;
    int result = 0;
    for (size_t cut : cuts) {
      result = parser.parse(c.bytes.data() + from, cut - from, cb);
      // This compares c.cuts, because cuts has already been rewritten; a frame can only finish on
      // the last byte, so every earlier call must return 0.
      if (cut != c.bytes.size() && c.cuts == kEveryByte) {
        EXPECT_EQ(result, 0);
      }
      from = cut;
    }
    EXPECT_EQ(got, c.payloads);
    EXPECT_EQ(result, c.lastResult);
    EXPECT_EQ(parser.inFrame(), c.inFrameAfter);
  }
}

TEST(FrameParser, WritesTheWireFormat) {
  EXPECT_EQ(frame(1, "{}"), std::string("SOF\x01\x00\x00\x00\x02{}", 10));
  EXPECT_EQ(frame(0, "{}"), std::string("SOF\x00\x00\x02{}", 8));
  EXPECT_THROW(writeFrame(std::string(65536, 'a'), 0), std::length_error);
  EXPECT_NO_THROW(writeFrame(std::string(65535, 'a'), 0));
  // Type 1 has no 65535 cap: 3 bytes of "SOF" + 1 type byte + 4 length bytes + 70000 bytes of
  // payload = 70008.
  EXPECT_EQ(writeFrame(std::string(70000, 'a'), 1).size(), 70008u);
}

TEST(FrameParser, OversizeLengthIsDroppedAndTheStreamResynchronises) {
  FrameParser parser({}, 16);
  std::vector<std::string> got;
  auto cb = [&](char* p, unsigned long len, char) {
    got.emplace_back(p, len);
    return 1;
  };
  // A declared length of 4 GiB - 1 must neither allocate nor swallow the next frame.
  const std::string hostile("SOF\x01\xff\xff\xff\xff", 8);
  // The 8-byte header alone is enough to reject the frame; no payload bytes are needed.
  EXPECT_EQ(parser.parse(hostile.data(), hostile.size(), cb), FrameParser::kOversize);
  EXPECT_EQ(parser.takeOversizeCount(), 1u);
  const std::string good = frame(1, "ok");
  EXPECT_EQ(parser.parse(good.data(), good.size(), cb), 1);
  EXPECT_EQ(got, std::vector<std::string>{"ok"});
}

// Where frames are whole, the payload of an oversize frame is passed over unread: a frame
// inside it is not delivered, the next one is, however the bytes are cut into reads.
TEST(FrameParser, OversizePayloadIsPassedOverWhenAsked) {
  const std::string inner = frame(0, "hi");
  const std::string big = frame(1, "xx" + inner + std::string(20, 'y'));
  const std::string stream = big + frame(1, "ok");
  // The stream is fed whole, one byte at a time, and in 7-byte pieces, so the headers and payloads
  // are split at different points.
  for (const size_t piece : {stream.size(), size_t(1), size_t(7)}) {
    SCOPED_TRACE(piece);
    FrameParser parser({}, 16, FrameParser::Oversize::Skip);
    std::vector<std::string> got;
    bool skippedWhileInside = false;
    for (size_t at = 0; at < stream.size(); at += piece) {
      parser.parse(stream.data() + at, std::min(piece, stream.size() - at), [&](char* p, unsigned long len, char) {
        got.emplace_back(p, len);
        return 1;
      });
      // Only calls that end before big does are counted, so skipping() must be seen while the
      // parser is still inside the oversize payload.
      if (at + piece < big.size()) skippedWhileInside = skippedWhileInside || parser.skipping();
    }
    EXPECT_EQ(got, std::vector<std::string>{"ok"});
    EXPECT_EQ(parser.takeOversizeCount(), 1u);
    // The declared payload length is 2 + 8 (the inner frame) + 20 = 30, which is big.size() minus
    // its 8-byte header.
    EXPECT_EQ(parser.lastOversizeLength(), big.size() - 8);
    EXPECT_FALSE(parser.skipping());
    // When the stream goes in one call, no call ends inside big, so skipping cannot be observed.
    if (piece < big.size()) {
      EXPECT_TRUE(skippedWhileInside);
    }
  }
}

// A payload taken partly through parse and partly written straight at payloadTail, in either
// order and more than once, is delivered whole with each byte in its place.
TEST(FrameParser, PayloadReceivedStraightIntoItsPlace) {
  const std::string payload = "0123456789abcdefghij";
  const std::string f = frame(1, payload);
  const size_t header = f.size() - payload.size();
  std::vector<std::string> got;
  FrameParser parser([&](char* p, unsigned long len, char) {
    got.emplace_back(p, len);
    return 1;
  });
  // The tail is null until a header has declared a payload.
  EXPECT_EQ(parser.payloadTail(), nullptr);
  parser.parse(f.data(), header + 3);  // the header and "012"
  EXPECT_EQ(parser.payloadMissing(), payload.size() - 3);
  char* tail = parser.payloadTail();
  std::copy_n(payload.data() + 3, 5, tail);  // "34567" written straight
  // After 3 + 5 = 8 bytes, 12 are still missing, so no frame is delivered yet and the call returns
  // 0.
  EXPECT_EQ(parser.payloadReceived(5), 0);
  // Bytes 8 through 11 go through parse after the straight write, leaving 20 - 12 = 8 missing.
  parser.parse(f.data() + header + 8, 4);  // "89ab" through parse
  EXPECT_EQ(parser.payloadMissing(), payload.size() - 12);
  tail = parser.payloadTail();
  std::copy_n(payload.data() + 12, 8, tail);  // the rest written straight
  // The last 8 bytes complete the payload, so the constructor's callback runs and its 1 is
  // returned.
  EXPECT_EQ(parser.payloadReceived(8), 1);
  EXPECT_EQ(got, std::vector<std::string>{payload});
  EXPECT_EQ(parser.payloadMissing(), 0u);
}

TEST(FrameParser, DefaultCallbackAndReset) {
  std::vector<std::string> got;
  FrameParser parser([&](char* p, unsigned long len, char type) {
    got.emplace_back(p, len);
    return type;
  });
  const std::string f = frame(0, "abc");
  // Five bytes are "SOF", the type and one of the two length bytes, so the parser stops mid-header
  // and returns 0.
  EXPECT_EQ(parser.parse(f.data(), 5), 0);
  // reset drops the partial header, so feeding the frame again from its start parses it whole.
  parser.reset();
  EXPECT_FALSE(parser.inFrame());
  // The callback returns the type, 0, which is the same as the mid-frame result, so the delivery
  // is checked through got.
  EXPECT_EQ(parser.parse(f.data(), f.size()), 0);  // the type byte 0 comes back
  EXPECT_EQ(got, std::vector<std::string>{"abc"});
}

}  // namespace
}  // namespace zarn
