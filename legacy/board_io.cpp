// Board and tool IO by address and by name, the IO lists and the tool supply.

#include <cmath>
#include <cstdio>

#include "io_names.h"
#include "service_impl.h"
#include "zarn/common_interface/io_control.h"
#include "zarn/common_interface/robot_config.h"

namespace kivo_robot_namespace {

using zarn::common_interface::IoControl;

namespace {

// Bound of the entries one kind adds to a list, whatever counts the controller reports.
constexpr int kMaxIosPerKind = 1024;
// Address at which the static-link part of kinds 0 and 1 starts. readConfigurable subtracts it to
// get the static-link bit index, and the lists add it to each static-link entry's index.
constexpr int kStaticLinkBase = 16;
// Number of static-link entries that the lists add for kind 1. Unlike kind 0, no count is asked
// from the controller for these.
constexpr int kStaticLinkOutputs = 12;

// Asks the robot for its IO control again on every call instead of keeping one, so each caller
// works with whatever the robot returns at that moment.
std::shared_ptr<IoControl> io(const ServiceInterface::Impl& d) { return d.robot()->getIoControl(); }

// The `% 32` keeps the shift inside a 32-bit mask. For example, mask 0b100 gives 1.0 for number 2
// and 0.0 for number 1, and number 34 reads bit 2 again.
double bit(uint32_t mask, int number) { return (mask & (1u << (number % 32))) != 0 ? 1.0 : 0.0; }

// Kinds 2, 3 and anything above 7 are refused here. Every board read and list checks this first.
bool isBoardKind(int kind) { return kind == 0 || kind == 1 || (kind >= 4 && kind <= 7); }

// Number of configurable outputs: the length of the first part of kinds 0 and 1 in the
// lists; 0 when it cannot be read.
int configurableOutputCount(const ServiceInterface::Impl& d) {
  // Any exception from the controller becomes a count of 0, so the list loop that calls this adds
  // no configurable entries.
  try {
    return io(d)->getConfigurableDigitalOutputNum();
  } catch (...) {
    return 0;
  }
}

// `e{}` zeroes every field that is not set below. snprintf cuts a name that is too long to fit
// `e.name` and still ends it with a terminator.
RobotIoDesc entry(int kind, const std::string& name, int address, double value) {
  RobotIoDesc e{};
  e.kind = kind;
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
  e.address = address;
  e.value = value;
  return e;
}

// Configurable (kind 0 inputs, 1 outputs) IO at `address`: the configurable part below its
// count n1, the static-link part at addresses 16 to 16 + n2 - 1 whatever n1 is. Any other
// address has no IO: 10002.
int readConfigurable(IoControl& c, bool outputs, int address, double& value) {
  const int n1 = outputs ? c.getConfigurableDigitalOutputNum() : c.getConfigurableDigitalInputNum();
  // Example with n1 = 8 and n2 = 4: address 5 reads configurable bit 5, address 10 is refused,
  // address 18 reads static-link bit 2, and address 20 is refused because 20 - 16 = 4 is not below
  // 4. If n1 is larger than 16, low static-link addresses read the configurable mask instead.
  if (address < n1) {
    value = bit(outputs ? c.getConfigurableDigitalOutputs() : c.getConfigurableDigitalInputs(), address);
    return 0;
  }
  if (address < kStaticLinkBase) return LegacyParameterError;
  const int n2 = outputs ? c.getStaticLinkOutputNum() : c.getStaticLinkInputNum();
  if (address - kStaticLinkBase >= n2) return LegacyParameterError;
  value = bit(outputs ? c.getStaticLinkOutputs() : c.getStaticLinkInputs(), address - kStaticLinkBase);
  return 0;
}

}  // namespace

// ---- Board IO ----

int ServiceInterface::robotServiceGetBoardIOStatus(RobotIoType kind, int address, double& value) {
  // Kind and sign are checked before guarded runs, so a bad argument returns without touching the
  // controller.
  if (!isBoardKind(kind) || address < 0) return LegacyParameterError;
  return guarded([&] {
    auto c = io(*d_);
    switch (static_cast<int>(kind)) {
      // Every return in the lambda must have the same type. readConfigurable gives int here, which
      // is why the cases below cast the error code to int.
      case 0: return readConfigurable(*c, false, address, value);
      case 1: return readConfigurable(*c, true, address, value);
      case 4:
        if (address >= c->getStandardDigitalInputNum()) return static_cast<int>(LegacyParameterError);
        value = c->getStandardDigitalInput(address) ? 1.0 : 0.0;
        return 0;
      case 5:
        if (address >= c->getStandardDigitalOutputNum()) return static_cast<int>(LegacyParameterError);
        value = c->getStandardDigitalOutput(address) ? 1.0 : 0.0;
        return 0;
      case 6:
        if (address >= c->getStandardAnalogInputNum()) return static_cast<int>(LegacyParameterError);
        value = c->getStandardAnalogInput(address);
        return 0;
      // Only kind 7 reaches default, because isBoardKind has already filtered the kind.
      default:
        if (address >= c->getStandardAnalogOutputNum()) return static_cast<int>(LegacyParameterError);
        value = c->getStandardAnalogOutput(address);
        return 0;
    }
  });
}

// The name is turned into an address by io_names. Its nonzero code is returned unchanged, and
// otherwise the address overload does the read and its checks.
int ServiceInterface::robotServiceGetBoardIOStatus(RobotIoType kind, const std::string& name, double& value) {
  const auto a = io_names::boardAddress(kind, name);
  if (a.code != 0) return a.code;
  return robotServiceGetBoardIOStatus(kind, a.address, value);
}

int ServiceInterface::robotServiceSetBoardIOStatus(RobotIoType kind, int address, double value) {
  // Only standard digital and standard analog outputs can be written.
  if ((kind != IoStandardDigitalOutput && kind != IoStandardAnalogOutput) || address < 0) return LegacyParameterError;
  // A NaN would read as "on" (NaN != 0).
  if (!std::isfinite(value)) return LegacySendRequestError;
  return guarded([&] {
    auto c = io(*d_);
    // For a digital output, any nonzero finite value means on. For example, 0.3 and -1.0 both set
    // it on.
    return kind == IoStandardDigitalOutput ? c->setStandardDigitalOutput(address, value != 0)
                                           : c->setStandardAnalogOutput(address, value);
  });
}

int ServiceInterface::robotServiceSetBoardIOStatus(RobotIoType kind, const std::string& name, double value) {
  // The kind is checked before the name lookup, so an input kind fails with 10002 whatever the
  // name is.
  if (kind != IoStandardDigitalOutput && kind != IoStandardAnalogOutput) return LegacyParameterError;
  const auto a = io_names::boardAddress(kind, name);
  if (a.code != 0) return a.code;
  return robotServiceSetBoardIOStatus(kind, a.address, value);
}

int ServiceInterface::robotServiceSetBoardIOPulse(RobotIoType kind, int address, double value, int duration) {
  // Pulses are only for standard digital outputs. `duration` is passed to the controller without
  // any range check here.
  if (kind != IoStandardDigitalOutput || address < 0) return LegacyParameterError;
  if (!std::isfinite(value)) return LegacySendRequestError;
  return guarded([&] { return io(*d_)->setStandardDigitalOutputPulse(address, value != 0, duration); });
}

int ServiceInterface::robotServiceSetBoardIOPulse(RobotIoType kind, const std::string& name, double value,
                                                  int duration) {
  if (kind != IoStandardDigitalOutput) return LegacyParameterError;
  const auto a = io_names::boardAddress(kind, name);
  if (a.code != 0) return a.code;
  return robotServiceSetBoardIOPulse(kind, a.address, value, duration);
}

namespace {

// Appends the entries of the IO lists; `config` selects the configuration list (value -1.0)
// over the status list (value read by name). A refused kind gives 10002 and the next kind
// is listed; a count that cannot be read ends its kind.
int listBoardIos(ServiceInterface& service, ServiceInterface::Impl& d, const std::vector<RobotIoType>& kinds,
                 std::vector<RobotIoDesc>& ios, bool config) {
  // Calling d.robot() under guarded turns its failure into a code. That code is returned before
  // any entry is appended.
  const int known = guarded([&] {
    d.robot();
    return 0;
  });
  if (known != 0) return known;
  int result = 0;
  // Configuration entries hold -1.0. Status entries are read by name, and the read's return code
  // is ignored, so a failed read leaves 0.0 in the entry.
  const auto add = [&](RobotIoType kind, const std::string& name, int address) {
    double value = config ? -1.0 : 0.0;
    if (!config) service.robotServiceGetBoardIOStatus(kind, name, value);
    ios.push_back(entry(kind, name, address, value));
  };
  for (const RobotIoType kind : kinds) {
    if (!isBoardKind(kind)) {
      // Only the error is remembered. Later kinds are still listed, and the last refusal is what
      // gets returned.
      result = LegacyParameterError;
      continue;
    }
    try {
      auto c = io(d);
      if (kind == 0 || kind == 1) {
        // The loop condition asks for the configurable count again on each pass, and
        // kMaxIosPerKind caps the total.
        for (int n = 0; n < kMaxIosPerKind && n < configurableOutputCount(d); ++n)
          add(kind, io_names::boardName(kind, n, config), n);
        if (kind == 0) {
          // Static-link inputs are listed at addresses 16 + j, which match what readConfigurable
          // accepts.
          for (int j = 0; j < kMaxIosPerKind && j < c->getStaticLinkInputNum(); ++j)
            add(kind, io_names::staticLinkName(0, j), j + kStaticLinkBase);
        } else {
          for (int j = 0; j < kStaticLinkOutputs; ++j) add(kind, io_names::staticLinkName(1, j), j + kStaticLinkBase);
        }
        // Skips the standard-kind counting below, since kinds 0 and 1 are complete at this point.
        continue;
      }
      // count() is called again on every loop pass. If it throws, the catch below ends this kind's
      // entries.
      const auto count = [&] {
        switch (static_cast<int>(kind)) {
          case 4: return c->getStandardDigitalInputNum();
          case 5: return c->getStandardDigitalOutputNum();
          case 6: return c->getStandardAnalogInputNum();
          default: return c->getStandardAnalogOutputNum();
        }
      };
      for (int n = 0; n < kMaxIosPerKind && n < count(); ++n) add(kind, io_names::boardName(kind, n, config), n);
    } catch (...) {
      // A count that cannot be read ends this kind's entries; the next kind is listed.
    }
  }
  // Either 0 or 10002 from a refused kind. Failed counts and failed reads do not change it.
  return result;
}

}  // namespace

// Appends to `ios` without clearing it, so entries already in the vector stay in front.
int ServiceInterface::robotServiceGetBoardIOStatus(const std::vector<RobotIoType>& kinds,
                                                   std::vector<RobotIoDesc>& ios) {
  return listBoardIos(*this, *d_, kinds, ios, false);
}

int ServiceInterface::robotServiceGetBoardIOConfig(const std::vector<RobotIoType>& kinds,
                                                   std::vector<RobotIoDesc>& ios) {
  return listBoardIos(*this, *d_, kinds, ios, true);
}

int ServiceInterface::robotServiceGetRobotIoConfigService(PACKED& config) {
  return guarded([&] {
    auto robot = d_->robot();
    // The IO mode comes from a hardware parameter string. PNP gives 0, NPN gives 1, and any other
    // text fails with the counts left unwritten.
    const std::string mode = robot->getRobotConfig()->getHardwareCustomParameters("ifacebrd_func.io_mode");
    if (mode == "PNP") config.ioMode = 0;
    else if (mode == "NPN") config.ioMode = 1;
    else return static_cast<int>(LegacyFailed);
    auto c = robot->getIoControl();
    config.analogInputCount = c->getStandardAnalogInputNum();
    config.analogOutputCount = c->getStandardAnalogOutputNum();
    config.digitalInputCount = c->getStandardDigitalInputNum();
    config.digitalOutputCount = c->getStandardDigitalOutputNum();
    return 0;
  });
}

int ServiceInterface::robotServiceIsOnlineMode(bool& online) {
  double value = 0.0;
  // CI00 is read by name. If the read fails, `value` stays 0.0, so `online` is false and the error
  // code is returned.
  const int result = robotServiceGetBoardIOStatus(IoConfigurableInput, std::string("CI00"), value);
  online = value > 0.5;
  return result;
}

int ServiceInterface::robotServiceIsOnlineMasterMode(bool& online) {
  double value = 0.0;
  // Same as the online check, but reading CI01.
  const int result = robotServiceGetBoardIOStatus(IoConfigurableInput, std::string("CI01"), value);
  online = value > 0.5;
  return result;
}

// ---- Tool IO ----

int ServiceInterface::robotServiceSetToolDOStatus(ToolDigitalIOAddr address, IO_STATUS status) {
  // Only IoStatusOn switches the output on. Every other status switches it off.
  return guarded([&] { return io(*d_)->setToolDigitalOutput(address, status == IoStatusOn); });
}

int ServiceInterface::robotServiceSetToolDOStatus(const std::string& name, IO_STATUS status) {
  const auto a = io_names::toolAddress(name);
  if (a.code != 0) return a.code;
  return robotServiceSetToolDOStatus(static_cast<ToolDigitalIOAddr>(a.address), status);
}

int ServiceInterface::robotServiceSetToolDOPulse(int address, double value, int duration) {
  // Infinite and NaN values are refused before any request is sent.
  if (!std::isfinite(value)) return LegacySendRequestError;
  return guarded([&] { return io(*d_)->setToolDigitalOutputPulse(address, value == 0.0, duration); });
}

int ServiceInterface::robotServiceSetToolDOPulse(const std::string& name, double value, int duration) {
  const auto a = io_names::toolAddress(name);
  if (a.code != 0) return a.code;
  return robotServiceSetToolDOPulse(a.address, value, duration);
}

int ServiceInterface::robotServiceGetToolIoStatus(const std::string& name, double& value) {
  // Uses a different lookup from toolAddress, so names accepted here may differ from those the
  // tool setters accept.
  const auto a = io_names::toolStatusAddress(name);
  if (a.code != 0) return a.code;
  return guarded([&] {
    // The digital input is reported as 1.0 or 0.0.
    value = io(*d_)->getToolDigitalInput(a.address) ? 1.0 : 0.0;
    return 0;
  });
}

int ServiceInterface::robotServiceSetToolDigitalIOType(ToolDigitalIOAddr address, ToolIOType type) {
  // The pin becomes an input only when `type` is ToolIoInput. Any other type makes it an output.
  return guarded([&] { return io(*d_)->setToolIoInput(address, type == ToolIoInput); });
}

int ServiceInterface::robotServiceGetToolPowerVoltageStatus(double& voltage) {
  return guarded([&] {
    // The domain number is reported directly as the voltage.
    voltage = io(*d_)->getToolVoltageOutputDomain();
    return 0;
  });
}

int ServiceInterface::robotServiceGetToolPowerVoltageType(ToolPowerType& type) {
  return guarded([&] {
    // Only domain 12 maps to ToolPower12V. Every other domain maps to ToolPowerNone.
    type = io(*d_)->getToolVoltageOutputDomain() == 12 ? ToolPower12V : ToolPowerNone;
    return 0;
  });
}

int ServiceInterface::robotServiceSetToolPowerVoltageType(ToolPowerType type) {
  // ToolPower12V sends 12, ToolPower24V sends 24, and any other type sends 0.
  const int domain = type == ToolPower12V ? 12 : type == ToolPower24V ? 24 : 0;
  return guarded([&] { return io(*d_)->setToolVoltageOutputDomain(domain); });
}

int ServiceInterface::robotServiceSetToolPowerTypeAndDigitalIOType(ToolPowerType type, ToolIOType io0,
                                                                   ToolIOType io1, ToolIOType io2, ToolIOType io3) {
  // The results of these five calls are ignored. The method returns LegacyNotSupported even when
  // the settings were applied.
  robotServiceSetToolPowerVoltageType(type);
  const ToolIOType types[4] = {io0, io1, io2, io3};
  for (int n = 0; n < 4; ++n) robotServiceSetToolDigitalIOType(static_cast<ToolDigitalIOAddr>(n), types[n]);
  return LegacyNotSupported;
}

int ServiceInterface::robotServiceGetAllToolAIStatus(std::vector<RobotIoDesc>& ios) {
  return guarded([&] {
    auto c = io(*d_);
    // Two entries are produced, T_AI_00 and T_AI_01, each holding the analog value read at its
    // index.
    for (int n = 0; n < 2; ++n)
      ios.push_back(entry(IoToolAnalogInput, "T_AI_0" + std::to_string(n), n, c->getToolAnalogInput(n)));
    return 0;
  });
}

int ServiceInterface::robotServiceGetAllToolDigitalIOStatus(std::vector<RobotIoDesc>& ios) {
  return guarded([&] {
    auto c = io(*d_);
    for (int n = 0; n < 4; ++n) {
      // Each of the four pins is listed as input or output depending on its current direction. Its
      // value is read by name, with the return code ignored, so a failed read leaves 0.0.
      const int kind = c->isToolIoInput(n) ? IoToolDigitalInput : IoToolDigitalOutput;
      const std::string name = "T_DI/O_0" + std::to_string(n);
      double value = 0.0;
      robotServiceGetToolIoStatus(name, value);
      ios.push_back(entry(kind, name, n, value));
    }
    return 0;
  });
}

}  // namespace kivo_robot_namespace
