#pragma once
// Serial ports opened, read and written by the controller.

#include <memory>
#include <string>
#include <vector>

#include "zarn/common_interface/error_stack.h"
#include "zarn/common_interface/type_def.h"
#include "zarn/export.h"

namespace zarn {
namespace common_interface {

struct SerialImpl;

// Every method is one remote call and returns the controller's result code (0 for success).
// A port is addressed by the name given to serialOpen. The read operations store what they
// read in the controller's variable named `variable`; nothing read comes back here.
// Failures throw KivoException (or, in the client's exception-free mode, return 0).
class ZARN_API Serial {
 public:
  Serial() = default;
  virtual ~Serial() = default;
  Serial(const Serial&) = delete;
  Serial& operator=(const Serial&) = delete;

  // Opening and closing.
  int serialOpen(const std::string& device, int baud, float stop_bits, int even, const std::string& serial_name);
  int serialClose(const std::string& serial_name);

  // Reading into controller variables.
  int serialReadByte(const std::string& variable, const std::string& serial_name);
  int serialReadByteList(int number, const std::string& variable, const std::string& serial_name);
  int serialReadString(const std::string& variable, const std::string& serial_name, const std::string& prefix,
                       const std::string& suffix, bool interpret_escape);

  // Writing. Bytes travel as unsigned values 0 to 255.
  int serialSendByte(char value, const std::string& serial_name);
  int serialSendInt(int value, const std::string& serial_name);
  int serialSendLine(const std::string& str, const std::string& serial_name);
  int serialSendString(const std::string& str, const std::string& serial_name);
  int serialSendAllString(bool is_check, const std::vector<char>& str, const std::string& serial_name);

 protected:
  SerialImpl* d_ = nullptr;
};

using SerialPtr = std::shared_ptr<Serial>;

}  // namespace common_interface
}  // namespace zarn
