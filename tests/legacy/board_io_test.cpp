// Board and tool IO by address and by name, the IO lists and the tool supply, against the
// simulated controller.

#include <gtest/gtest.h>

#include <string>

#include "logged_in_fixture.h"

namespace zarn::test {
namespace {

// Prefix of every IO method the legacy service calls for robot1.
const std::string kIo = "robot1.IoControl.";

class BoardIo : public LoggedInTest {
 protected:
  // Scripts the controller's IO counts. The four standard kinds share one count, so counts(8, 8,
  // 16, 12, 16) gives sixteen of each standard kind.
  void counts(int configurableIn, int configurableOut, int staticIn, int staticOut, int standard) {
    answer(kIo + "getConfigurableDigitalInputNum", configurableIn);
    answer(kIo + "getConfigurableDigitalOutputNum", configurableOut);
    answer(kIo + "getStaticLinkInputNum", staticIn);
    answer(kIo + "getStaticLinkOutputNum", staticOut);
    for (const char* m : {"getStandardDigitalInputNum", "getStandardDigitalOutputNum", "getStandardAnalogInputNum",
                          "getStandardAnalogOutputNum"})
      answer(kIo + m, standard);
  }
  // Silences the exception texts of mapped failures.
  template <typename F>
  int quietly(F&& f) {
    // The mapped failure's text is captured and discarded; only the returned code reaches the
    // test.
    testing::internal::CaptureStderr();
    const int r = f();
    testing::internal::GetCapturedStderr();
    return r;
  }
};

// With sixteen standard IOs, U_DI_13 reads standard digital input index 11. VO1 reads analog
// output index 3 and CO1 analog output index 1.
TEST_F(BoardIo, NamesReadTheirAddress) {
  counts(8, 8, 16, 12, 16);
  answer(kIo + "getStandardDigitalInput", true);
  answer(kIo + "getStandardAnalogOutput", 2.5);
  answer(kIo + "getConfigurableDigitalInputs", 0);
  // CI12 reads 1 because bit 6 is the only bit set in the static-link mask; CI11 reads 0, and SI05
  // comes from the configurable mask 0.
  answer(kIo + "getStaticLinkInputs", 0x40);  // bit 6: address 22
  const struct {
    RobotIoType kind;
    const char* name;
    const char* read;  // method whose request carries the address
    json params;       // its params, null for the mask reads
    double value;
  } cases[] = {
      {IoStandardDigitalInput, "U_DI_13", "getStandardDigitalInput", {{"index", 11}}, 1.0},
      {IoStandardAnalogOutput, "VO1", "getStandardAnalogOutput", {{"index", 3}}, 2.5},
      {IoStandardAnalogOutput, "CO1", "getStandardAnalogOutput", {{"index", 1}}, 2.5},
      {IoConfigurableInput, "CI12", "getStaticLinkInputs", nullptr, 1.0},
      {IoConfigurableInput, "CI11", "getStaticLinkInputs", nullptr, 0.0},
      {IoConfigurableInput, "SI05", "getConfigurableDigitalInputs", nullptr, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting this method's requests before and after shows each name causes exactly one read of
    // the expected method.
    const size_t before = countOf(kIo + c.read);
    double value = -1;
    EXPECT_EQ(service.robotServiceGetBoardIOStatus(c.kind, std::string(c.name), value), 0);
    EXPECT_EQ(value, c.value);
    ASSERT_EQ(countOf(kIo + c.read), before + 1);
    // Mask reads carry no index, so their params are not checked.
    if (!c.params.is_null()) {
      EXPECT_EQ(paramsOf(kIo + c.read).back(), c.params);
    }
  }
}

// Malformed names, an empty name, negative addresses and the unknown kind 2 are all refused with
// 10002 before any request; value keeps its 7.
TEST_F(BoardIo, RefusedNamesAndAddressesSendNothing) {
  counts(8, 8, 16, 12, 8);
  const size_t before = sim().requestCount();
  double value = 7;
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoConfigurableInput, std::string("XI00"), value), 10002);
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoConfigurableInput, std::string(""), value), 10002);
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoStandardDigitalInput, std::string("U_DI_0x"), value), 10002);
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoConfigurableInput, -1, value), 10002);
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(static_cast<RobotIoType>(2), 0, value), 10002);
  EXPECT_EQ(service.robotServiceSetBoardIOStatus(IoStandardDigitalOutput, -3, 1.0), 10002);
  EXPECT_EQ(sim().requestCount(), before);
  EXPECT_EQ(value, 7);

  // Addresses 8 to 15 lie past the configurable inputs but before the static-link bits;
  // 32 lies past the sixteen static-link inputs.
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoConfigurableInput, 12, value), 10002);
  // The sixteen static-link inputs occupy addresses 16 to 31, so 32 is past them.
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoConfigurableInput, 32, value), 10002);
  // Twelve static-link outputs occupy addresses 16 to 27, so 28 is past them.
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoConfigurableOutput, 28, value), 10002);
  EXPECT_EQ(value, 7);
}

// Mask values chosen so that neighbouring bits differ.
TEST_F(BoardIo, EveryStaticLinkAddressIsReadWhateverTheConfigurableCount) {
  counts(8, 8, 16, 12, 8);
  const uint32_t masks[2] = {0xA5C3, 0x96B};  // static-link inputs, outputs
  answer(kIo + "getStaticLinkInputs", masks[0]);
  answer(kIo + "getStaticLinkOutputs", masks[1]);
  for (const RobotIoType kind : {IoConfigurableInput, IoConfigurableOutput}) {
    std::vector<RobotIoDesc> config, status;
    ASSERT_EQ(service.robotServiceGetBoardIOConfig({kind}, config), 0);
    ASSERT_EQ(service.robotServiceGetBoardIOStatus({kind}, status), 0);
    // Eight configurable IOs plus the static-link ones: 8 + 16 = 24 inputs and 8 + 12 = 20
    // outputs.
    ASSERT_EQ(config.size(), kind == IoConfigurableInput ? 24u : 20u);
    ASSERT_EQ(status.size(), config.size());
    for (size_t n = 8; n < config.size(); ++n) {  // the static-link part, LI03, F1, CO13, LO03 included
      SCOPED_TRACE(config[n].name);
      const int j = config[n].address - 16;
      // Static-link addresses start at 16, so address 16 is bit 0; for inputs, bit 0 of 0xA5C3 is
      // 1 and that IO must read 1.
      const double expected = (masks[kind] >> j) & 1u;
      double byName = -1, byAddress = -1;
      EXPECT_EQ(service.robotServiceGetBoardIOStatus(kind, std::string(config[n].name), byName), 0);
      EXPECT_EQ(service.robotServiceGetBoardIOStatus(kind, config[n].address, byAddress), 0);
      EXPECT_EQ(byName, expected);
      EXPECT_EQ(byAddress, expected);
      EXPECT_EQ(status[n].value, expected);
    }
  }

  // Without static-link inputs the online-mode queries (addresses 16 and 17) have no IO.
  counts(8, 8, 0, 12, 8);
  // Starts true so the test can see the failed query clear it to false.
  bool online = true;
  EXPECT_EQ(service.robotServiceIsOnlineMode(online), 10002);
  EXPECT_FALSE(online);
  EXPECT_EQ(service.robotServiceIsOnlineMasterMode(online), 10002);
}

// Shows how failures and controller codes come back when IO is used by name.
TEST_F(BoardIo, ByNameReportsTheAddressFormsFailure) {
  counts(8, 8, 16, 12, 8);
  double value = 0;
  // U_DI_13 is input 11, beyond the eight inputs.
  EXPECT_EQ(service.robotServiceGetBoardIOStatus(IoStandardDigitalInput, std::string("U_DI_13"), value), 10002);
  // A refused read maps to 10008; a set returns the controller's own code, 3 here, unchanged.
  sim().replyError(kIo + "getStandardDigitalInput", -32000, "refused");
  EXPECT_EQ(quietly([&] {
              return service.robotServiceGetBoardIOStatus(IoStandardDigitalInput, std::string("U_DI_02"), value);
            }),
            10008);
  sim().reply(kIo + "setStandardDigitalOutput", 3);
  EXPECT_EQ(service.robotServiceSetBoardIOStatus(IoStandardDigitalOutput, std::string("U_DO_02"), 1.0), 3);
  EXPECT_EQ(paramsOf(kIo + "setStandardDigitalOutput").back(), json({{"index", 2}, {"value", true}}));
  sim().reply(kIo + "setStandardDigitalOutputPulse", 4);
  // U_DO_10 maps to index 8, and the integer duration 2 goes out as 2.0.
  EXPECT_EQ(service.robotServiceSetBoardIOPulse(IoStandardDigitalOutput, std::string("U_DO_10"), 1.0, 2), 4);
  EXPECT_EQ(paramsOf(kIo + "setStandardDigitalOutputPulse").back(),
            json({{"duration", 2.0}, {"index", 8}, {"value", true}}));

  // The online mode reports a read that failed instead of "off".
  sim().replyError(kIo + "getStaticLinkInputs", -32000, "refused");
  bool online = true;
  EXPECT_EQ(quietly([&] { return service.robotServiceIsOnlineMode(online); }), 10008);
  EXPECT_FALSE(online);
  answer(kIo + "getStaticLinkInputs", 0x2);
  EXPECT_EQ(service.robotServiceIsOnlineMasterMode(online), 0);
  EXPECT_TRUE(online);
}

// Malformed tool names are refused with 10002 and send no request, as the unchanged count shows.
TEST_F(BoardIo, ToolOutputsByAddressAndName) {
  answer(kIo + "setToolDigitalOutput", 0);
  const size_t before = countOf(kIo + "setToolDigitalOutput");
  for (const char* typo : {"T_DI/O_07", "T_DI/O_4", "T_DO_01"})
    EXPECT_EQ(service.robotServiceSetToolDOStatus(std::string(typo), IoStatusOn), 10002) << typo;
  EXPECT_EQ(countOf(kIo + "setToolDigitalOutput"), before);

  // A tool name and the matching ToolDigitalIo value both address the same index.
  EXPECT_EQ(service.robotServiceSetToolDOStatus(std::string("T_DI/O_02"), IoStatusOn), 0);
  EXPECT_EQ(paramsOf(kIo + "setToolDigitalOutput").back(), json({{"index", 2}, {"value", true}}));
  EXPECT_EQ(service.robotServiceSetToolDOStatus(ToolDigitalIo1, IoStatusOff), 0);
  EXPECT_EQ(paramsOf(kIo + "setToolDigitalOutput").back(), json({{"index", 1}, {"value", false}}));

  sim().reply(kIo + "setToolDigitalOutputPulse", 0);
  EXPECT_EQ(service.robotServiceSetToolDOPulse(1, 1.0, 2), 0);
  EXPECT_EQ(paramsOf(kIo + "setToolDigitalOutputPulse").back(), json({{"duration", 2.0}, {"index", 1}, {"value", false}}));

  // A refused direction is reported.
  sim().reply(kIo + "setToolIoInput", 6);
  // The controller's refusal code 6 comes back unchanged, and the request still carries index 3
  // with input true.
  EXPECT_EQ(service.robotServiceSetToolDigitalIOType(ToolDigitalIo3, ToolIoInput), 6);
  EXPECT_EQ(paramsOf(kIo + "setToolIoInput").back(), json({{"index", 3}, {"input", true}}));

  sim().reply(kIo + "getToolVoltageOutputDomain", 24);
  ToolPowerType type = ToolPower12V;
  EXPECT_EQ(service.robotServiceGetToolPowerVoltageType(type), 0);
  EXPECT_EQ(type, ToolPowerNone);
}

// The IO mode is read from the hardware parameter ifacebrd_func.io_mode, and the digital output
// count comes from the standard count of 4.
TEST_F(BoardIo, IoConfiguration) {
  counts(8, 8, 16, 12, 4);
  const std::string mode = "robot1.RobotConfig.getHardwareCustomParameters";
  PACKED config{};
  sim().reply(mode, "NPN");
  ASSERT_EQ(service.robotServiceGetRobotIoConfigService(config), 0);
  // Unary plus prints ioMode as a number rather than a character.
  EXPECT_EQ(+config.ioMode, 1);
  EXPECT_EQ(config.digitalOutputCount, 4);
  EXPECT_EQ(paramsOf(mode)[0], json({{"param", "ifacebrd_func.io_mode"}}));
  sim().reply(mode, "XYZ");
  config.ioMode = 7;
  // An unknown mode text returns 10001 and leaves the previous ioMode of 7 in place.
  EXPECT_EQ(service.robotServiceGetRobotIoConfigService(config), 10001);
  EXPECT_EQ(+config.ioMode, 7);
}

// Configurable outputs list the eight SO names, then the twelve static-link outputs from address
// 16; CO10 is the fifth of them at index 12, and LO03 the last at address 27. Config entries carry
// the value -1.
TEST_F(BoardIo, Lists) {
  counts(16, 8, 16, 12, 2);
  std::vector<RobotIoDesc> ios;
  ASSERT_EQ(service.robotServiceGetBoardIOConfig({IoConfigurableOutput}, ios), 0);
  ASSERT_EQ(ios.size(), 20u);
  EXPECT_STREQ(ios[0].name, "SO00");
  EXPECT_STREQ(ios[7].name, "SO07");
  EXPECT_STREQ(ios[8].name, "CO00");
  EXPECT_EQ(ios[8].address, 16);
  EXPECT_STREQ(ios[12].name, "CO10");
  EXPECT_STREQ(ios[19].name, "LO03");
  EXPECT_EQ(ios[19].address, 27);
  for (const auto& e : ios) EXPECT_EQ(e.value, -1.0);

  // A refused kind is reported; the others are still listed.
  ios.clear();
  // Kind 3 is refused and the call returns 10002, but the two standard digital inputs and two
  // standard digital outputs are still listed.
  EXPECT_EQ(service.robotServiceGetBoardIOConfig({IoStandardDigitalInput, static_cast<RobotIoType>(3),
                                                  IoStandardDigitalOutput},
                                                 ios),
            10002);
  ASSERT_EQ(ios.size(), 4u);
  EXPECT_STREQ(ios[3].name, "U_DO_01");

  // The status list reads every entry by name; a count that fails ends only its kind.
  answer(kIo + "getStandardAnalogInput", 1.25);
  sim().replyError(kIo + "getStandardDigitalInputNum", -32000, "refused");
  ios.clear();
  EXPECT_EQ(quietly([&] { return service.robotServiceGetBoardIOStatus({IoStandardDigitalInput, IoStandardAnalogInput}, ios); }),
            0);
  ASSERT_EQ(ios.size(), 2u);
  EXPECT_STREQ(ios[1].name, "VI1");
  EXPECT_EQ(ios[1].value, 1.25);
}

}  // namespace
}  // namespace zarn::test
