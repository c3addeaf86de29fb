// The depth guard on the peer's JSON: nesting is counted outside strings only, and inside a
// string a backslash escapes the next character, whatever that is.

#include <gtest/gtest.h>

#include <string>

#include "rpc/peer_json.h"

namespace zarn {
namespace {

// Wraps inner in depth brackets on each side, so nest(2, "1") gives "[[1]]" and the inner value
// sits at depth 2.
std::string nest(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(PeerJsonDepth, BackslashesInStringsDoNotMoveTheGuard) {
  static_assert(kMaxPeerJsonDepth == 256, "the rows below sit on each side of the limit");
  // 300 opening brackets, over the limit, so a guard that took the escaped quote as the string's
  // end would refuse the first row.
  const std::string brackets(300, '[');
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // In the third row the escaped backslash closes the string, so the outer bracket plus nest's 256
  // make 257 levels, one over the limit.
  const Case cases[] = {
      {"an escaped quote, then brackets, inside a string", nest(1, R"("a\")" + brackets + "\""), false},
      {"an escaped quote, then closing brackets, inside a string", nest(256, R"("\"]]]]")"), false},
      {"an escaped backslash ends the string: the nesting after it counts",
       "[" + std::string(R"("\\",)") + nest(256, "1") + "]", true},
      {"an escaped backslash, a quote and brackets in the next string", nest(256, R"("\\", "\"[[[[")"), false},
      {"at the limit, an escaped quote inside", nest(256, R"("\"")"), false},
      {"one over the limit, an escaped quote inside", nest(257, R"("\"")"), true},
      {"one over the limit, an escaped quote before the brackets", "[" + std::string(R"("\"",)") + nest(256, "2") + "]",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      try {
        parsePeerJson(c.text);
        // Reached only when parsing returned, which a refused row must not do.
        ADD_FAILURE() << "let through";
      } catch (const PeerJsonError& e) {
        // The text must name the limit, so a throw for another reason still fails the row.
        EXPECT_NE(std::string(e.what()).find("nesting deeper than 256 levels"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(parsePeerJson(c.text));
    }
  }
}

}  // namespace
}  // namespace zarn
