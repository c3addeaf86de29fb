/*
 * Collects the body that a ScriptClient::send callback writes into one string stream, which text()
 * returns whole. Every method returns the writer, so calls can be chained.
 */
#pragma once
// The script writer handed to ScriptClient::send callbacks: collects the script body.

#include <sstream>
#include <string>

#include "zarn/kivo_sdk/script_client.h"

namespace zarn {
namespace kivo_sdk {
namespace detail {

class ScriptWriter : public kivo_sdk::ScriptWriter {
 public:
  kivo_sdk::ScriptWriter& append(const std::string& text) override {
    // The string form ends each piece with a newline, so each call adds one line.
    out_ << text << '\n';
    return *this;
  }
  kivo_sdk::ScriptWriter& append(const char* text, size_t count) override {
    // This form writes exactly `count` bytes with no newline, and a null pointer writes nothing.
    if (text) out_.write(text, static_cast<std::streamsize>(count));
    return *this;
  }
  kivo_sdk::ScriptWriter& moveJoint() override { return *this; }
  kivo_sdk::ScriptWriter& moveLine() override { return *this; }
  kivo_sdk::ScriptWriter& ifCondition() override { return *this; }
  kivo_sdk::ScriptWriter& elseCondition() override { return *this; }
  kivo_sdk::ScriptWriter& elseIfCondition() override { return *this; }
  kivo_sdk::ScriptWriter& whileCondition() override { return *this; }
  kivo_sdk::ScriptWriter& end() override {
    // end closes a block on a line of its own.
    out_ << "end\n";
    return *this;
  }

  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

}  // namespace detail
}  // namespace kivo_sdk
}  // namespace zarn
