#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "rpc/json_rpc_client.h"
#include "rpc/log.h"
#include "rpc/type_json.h"
#include "zarn/common_interface/error_stack.h"

namespace zarn::common_interface {
namespace {

using json = nlohmann::json;

TEST(ResultCodes, Texts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Success"},
      {5, "Invalid parameters"},
      {-5, "Invalid parameters"},
      {12, ""},
      {-12, ""},
      {13, "Request was ignored"},
      {-15, "Interface version unmatch"},
      {223, "Bad state: Modbus signal timeout"},
      {99999, "Unkown error occurred."},
      {32, "Unkown error occurred."},
      {-99999, "Unkown error occurred."},
      {INT_MIN, "Unkown error occurred."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(returnValue2Str(c.code), nullptr);
    EXPECT_STREQ(returnValue2Str(c.code), c.text);
  }
}

TEST(EventTexts, Templates) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {-1, "Max error code"},
      {7, "Max error code"},
      {60081, "Max error code"},
      {INT_MAX, "Max error code"},
      {1, "Popup title: {}, msg: {}, mode: {}"},
      {60072, "Poweron robot timeout"},
      {60078, "Poweron robot timeout"},
      {30092, "Cannot resume from joint position [{}].\\nToo far away from paused point [{}]."},
      {60006, "Lost package from joint  {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(errorCode2Str(c.code), c.text);
  }
}

TEST(Exceptions, Texts) {
  KivoException joined(-10, "robot1.MotionControl.moveLine", "-32601: Method not found");
  EXPECT_EQ(joined.code(), -10);
  EXPECT_STREQ(joined.what(), "robot1.MotionControl.moveLine--32601: Method not found");
  KivoException copy = joined;
  EXPECT_EQ(copy.code(), -10);
  EXPECT_STREQ(copy.what(), joined.what());
  EXPECT_STREQ(KivoException(3, "plain").what(), "plain");

  using jsonrpccxx::JsonRpcException;
  EXPECT_STREQ(JsonRpcException(-32603, "x").what(), "-32603: x");
  EXPECT_TRUE(JsonRpcException(-32603, "x").Data().is_null());
  EXPECT_STREQ(JsonRpcException(-32603, "x", 5).what(), "-32603: x, data: 5");
  EXPECT_STREQ(JsonRpcException(-32603, "x", nullptr).what(), "-32603: x, data: null");
}

TEST(EnumNames, Table) {
  // Value to name.
  EXPECT_EQ(json(StandardOutputRunState::RobotEmergencyStop), "InternalEmergencyStop");
  EXPECT_EQ(json(StandardOutputRunState::SystemEmergencyStop), "ExternalEmergencyStop");
  EXPECT_EQ(json(StandardInputAction::ArbitraryResumeProgram), "Default");
  EXPECT_EQ(json(RuntimeState::Stepping), "Running");
  EXPECT_EQ(json(TraceLevel::WARNING), "WARNING");
  // Name to value; unknown names, other kinds and wrong case give the first pair.
  EXPECT_EQ(json("Stepping").get<RuntimeState>(), RuntimeState::Running);
  EXPECT_EQ(json(2).get<RuntimeState>(), RuntimeState::Running);
  EXPECT_EQ(json("running").get<RuntimeState>(), RuntimeState::Running);
  EXPECT_EQ(json("normal").get<SafetyModeType>(), SafetyModeType::Undefined);
  EXPECT_EQ(json("running").get<RobotModeType>(), RobotModeType::NoController);
  EXPECT_EQ(json("Maintaince").get<RobotModeType>(), RobotModeType::Maintaince);
  EXPECT_EQ(json("RobotEmergencyStop").get<StandardOutputRunState>(), StandardOutputRunState::RobotEmergencyStop);
  EXPECT_EQ(json("ArbitraryResumeProgram").get<StandardInputAction>(), StandardInputAction::Default);
  EXPECT_EQ(json("Info").get<TraceLevel>(), TraceLevel::FATAL);
  EXPECT_EQ(json(3).get<TraceLevel>(), TraceLevel::FATAL);
  EXPECT_EQ(json("Stropping").get<ForceControlState>(), ForceControlState::Stropping);
  // Arrays.
  EXPECT_EQ(json::parse(R"(["Position","nope",3])").get<std::vector<JointServoModeType>>(),
            (std::vector<JointServoModeType>{JointServoModeType::Position, JointServoModeType::Unknown,
                                             JointServoModeType::Unknown}));
  EXPECT_EQ(json::parse(R"(["Running","x"])").get<std::vector<JointStateType>>(),
            (std::vector<JointStateType>{JointStateType::Running, JointStateType::Poweroff}));
  EXPECT_TRUE(json::array().get<std::vector<JointServoModeType>>().empty());
  try {
    json::object().get<std::vector<JointServoModeType>>();
    ADD_FAILURE() << "no type error";
  } catch (const json::type_error& e) {
    EXPECT_NE(std::string(e.what()).find("type must be array, but is object"), std::string::npos);
  }
}

TEST(RobotMsgArray, LenientPerElement) {
  const json in = json::parse(R"([
    {"level":"INFO","timestamp":5,"code":7,"source":"src","args":["a"]},
    {"level":"INFO","timestamp":5,"code":7,"source":"src"},
    {"level":"ERROR","timestamp":1.9,"code":true,"source":"s","args":[]},
    {"level":"INFO","timestamp":true,"code":7,"source":"s","args":[]},
    {"level":"INFO","timestamp":1e300,"code":7,"source":"s","args":[]},
    {"level":"INFO","timestamp":1,"code":1e300,"source":"s","args":[]},
    42
  ])");
  std::vector<RobotMsg> out;
  from_json(in, out);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0].level, TraceLevel::INFO);
  EXPECT_EQ(out[0].timestamp, 5u);
  EXPECT_EQ(out[0].code, 7);
  EXPECT_EQ(out[0].source, "src");
  EXPECT_EQ(out[0].args, std::vector<std::string>{"a"});
  EXPECT_EQ(out[1].code, -1);
  EXPECT_EQ(out[1].source, "src");
  EXPECT_TRUE(out[1].args.empty());
  EXPECT_EQ(out[2].timestamp, 1u);
  EXPECT_EQ(out[2].code, 1);
  EXPECT_EQ(out[3].code, -1);
  EXPECT_EQ(out[4].code, -1);  // a float that fits no integer is a failure, not undefined behaviour
  EXPECT_EQ(out[5].code, -1);
  EXPECT_EQ(out[6].code, -1);
  EXPECT_TRUE(out[6].source.empty());
  EXPECT_THROW(from_json(json::object(), out), json::type_error);
}

TEST(Records, RtdeRecipeForm) {
  EXPECT_EQ(json(RtdeRecipe{}).dump(), R"({"chanel":0,"frequency":0.0,"segments":[],"to_server":false,"trigger":0})");
}

TEST(Records, SafetyParameterForm) {
  RobotSafetyParameterRange p;
  json j = p;
  EXPECT_EQ(j.size(), 28u);
  EXPECT_EQ(j["crc32"], 0u);
  EXPECT_EQ(j["tp_3pe_for_handguide"], 1);
  EXPECT_EQ(j["params"].size(), 2u);
  EXPECT_EQ(j["params"][0].size(), 16u);
  EXPECT_FALSE(j["params"][0].contains("reduced_entry_time"));
  EXPECT_EQ(j["params"][0]["qmin"], json::array());
  EXPECT_EQ(j["params"][0]["planes"].size(), 8u);
  EXPECT_EQ(j["trigger_planes"].size(), 8u);
  EXPECT_EQ(j["cubic"].size(), 10u);
  EXPECT_EQ(j["tools"].size(), 3u);
  EXPECT_EQ(j["safety_home"], json::array());

  p.params[1].reduced_entry_time = 3;
  p.params[1].reduced_entry_distance = 4;
  EXPECT_EQ(json(p), j);  // not part of the document

  p.crc32 = 4294967295u;
  p.safety_output_safetyguard_stop = 4294967295u;
  p.cubic[0].restrict_elbow = -1;
  p.params[0].qmin.assign(7, 0.1f);
  p.tool_azimuth = 0.1f;
  const std::string text = json(p).dump();
  EXPECT_NE(text.find(R"("crc32":4294967295)"), std::string::npos);
  EXPECT_NE(text.find(R"("safety_output_safetyguard_stop":4294967295)"), std::string::npos);
  EXPECT_NE(text.find(R"("restrict_elbow":-1)"), std::string::npos);
  EXPECT_NE(text.find(R"("tool_azimuth":0.10000000149011612)"), std::string::npos);
  EXPECT_EQ(json(p)["params"][0]["qmin"].size(), 7u);
}

struct Captured {
  int level;
  std::string file;
  int line;
  std::string text;
};

TEST(Logging, HandlersAndDelivery) {
  std::vector<Captured> got;
  LogHandler own = [&](int level, const char* file, int line, const std::string& text) {
    got.push_back({level, file, line, text});
  };
  { ZARN_LOG_AS(own, LogDebug, "x.cpp"); }  // no text, no call
  EXPECT_TRUE(got.empty());
  ZARN_LOG_AS(own, LogInfo, "x.cpp") << "value " << 42;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].level, LogInfo);
  EXPECT_EQ(got[0].file, "x.cpp");
  EXPECT_EQ(got[0].text, "value 42");
  ZARN_LOG_AS(own, LogInfo, "x.cpp") << "line" << std::endl;
  EXPECT_EQ(got.back().text, "line\n");
  EXPECT_EQ(got.size(), 2u);

  // An owner without a handler logs through the process-wide one, which can be replaced.
  std::vector<Captured> global;
  setGlobalLogHandler([&](int level, const char* file, int line, const std::string& text) {
    global.push_back({level, file, line, text});
  });
  ZARN_LOG(LogHandler(), LogWarning) << "to global";
  setGlobalLogHandler(nullptr);
  ASSERT_EQ(global.size(), 1u);
  EXPECT_EQ(global[0].text, "to global");
  EXPECT_EQ(global[0].file, "codes_and_types_test.cpp");
}

TEST(Logging, DefaultPrinterFormat) {
  testing::internal::CaptureStderr();
  printLogToStderr(4, "connector_asio.h", 244, "Read more ...");
  printLogToStderr(9, "f.h", 1, "odd level");
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "[Debug] [connector_asio.h:244] Read more ...\n[Unknown] [f.h:1] odd level\n");
}

}  // namespace
}  // namespace zarn::common_interface
