// Real-time payloads: the in-place reading of the receive path against the document path
// (decodePayload) on arbitrary bytes. Both must accept the same payloads and give the same
// result, end value or error for every pop of every element.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "rtde/payload.h"

namespace {

using zarn::kivo_sdk::InputParser;
using State = InputParser::State;
using nlohmann::json;

// Compares doubles by their 64-bit pattern, so 0.0 and -0.0 differ and NaN matches NaN.
std::string bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return std::to_string(b);
}

// Does one pop of the given kind and renders either the value or "error " plus the exception text,
// so success and failure compare alike. Kinds 0 to 8 are single getters; any other kind reads
// robot messages, whose arguments are compared only by count.
std::string pop(InputParser& p, int kind) {
  try {
    std::string out;
    switch (kind) {
      case 0: return std::to_string(p.popInt32());
      case 1: return std::to_string(p.popInt64());
      case 2: return bits(p.popDouble());
      case 3: return std::to_string(int(p.popChar()));
      case 4:
        for (double d : p.popVectorDouble()) out += bits(d) + ",";
        return out;
      case 5:
        for (auto s : p.popVectorJointStateType()) out += std::to_string(int(s)) + ",";
        return out;
      case 6: return std::to_string(int(p.popRobotModeType()));
      case 7: return std::to_string(int(p.popSafetyModeType()));
      case 8: return std::to_string(int(p.popRuntimeState()));
      default:
        for (const auto& m : p.popRobotMsgVector())
          out += std::to_string(int(m.level)) + "/" + std::to_string(m.timestamp) + "/" + std::to_string(m.code) + "/" +
                 m.source + "/" + std::to_string(m.args.size()) + ";";
        return out;
    }
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
}

void mismatch(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s differs:\n  document: %s\n  in place: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  // ref is set only if document decoding succeeds, while got exists up front because decodeInto
  // fills a given state.
  std::shared_ptr<State> ref, got = std::make_shared<State>();
  std::string refError, gotError;
  try {
    bool fromCbor;
    json document = zarn::rtde::decodePayload(bytes, size, &fromCbor);
    ref = zarn::rtde::makeParserState(std::move(document), fromCbor);
  } catch (const std::exception& e) {
    refError = e.what();
  }
  try {
    zarn::rtde::decodeInto(*got, bytes, size);
  } catch (const std::exception& e) {
    gotError = e.what();
  }
  // Both paths must fail with the same text, or both succeed.
  if (refError != gotError) mismatch("decoding", refError, gotError);
  // With no decoded reference there is nothing left to compare.
  if (!ref) return 0;
  if (ref->valid != got->valid || ref->size() != got->size()) mismatch("shape", "", "");
  const std::string refJson = zarn::rtde::logText(zarn::rtde::messageJson(*ref));
  const std::string gotJson = zarn::rtde::logText(zarn::rtde::messageJson(*got));
  if (refJson != gotJson) mismatch("message", refJson, gotJson);
  // The channel is asked only of valid non-empty messages; thrown errors are compared by their
  // text.
  if (ref->valid && ref->size() > 0) {
    std::string a, b;
    try { a = std::to_string(zarn::rtde::messageChannel(*ref)); } catch (const std::exception& e) { a = e.what(); }
    try { b = std::to_string(zarn::rtde::messageChannel(*got)); } catch (const std::exception& e) { b = e.what(); }
    if (a != b) mismatch("channel", a, b);
  }
  // Each kind gets fresh states from both paths because pops consume them. Decoding here is left
  // outside a try because it already succeeded on these bytes.
  for (int kind = 0; kind < 10; ++kind) {
    bool fromCbor;
    json document = zarn::rtde::decodePayload(bytes, size, &fromCbor);
    InputParser a(zarn::rtde::makeParserState(std::move(document), fromCbor));
    auto fresh = std::make_shared<State>();
    zarn::rtde::decodeInto(*fresh, bytes, size);
    InputParser b(fresh);
    // i runs up to size inclusive, so one pop past the last element also compares end-of-data
    // behaviour: size 3 pops at 0, 1, 2 and 3.
    for (size_t i = 0; i <= ref->size(); ++i) {
      const std::string x = pop(a, kind), y = pop(b, kind);
      if (x != y) mismatch(("pop " + std::to_string(kind)).c_str(), x, y);
    }
  }
  return 0;
}
