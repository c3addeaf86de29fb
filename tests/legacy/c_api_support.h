#pragma once
// What the C API tests share: controllers that take rs_login's built-in login, one that
// streams an idle robot, the state topic's channel, child programs' results, and a watchdog
// for tests that may deadlock.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "legacy_fixture.h"
#include "support/child_program.h"
#include "support/watchdog.h"
#include "zarn/legacy/rs_api.h"

namespace zarn::test {

// A controller that accepts the built-in login of rs_login.
inline LegacyPorts cLogin() {
  LegacyPorts ports;
  ports.user = ports.password = ZARN_LEGACY_LOGIN_CREDENTIAL;
  return ports;
}

// A controller that streams every announced recipe with an idle robot at the zero pose.
inline LegacyPorts streaming() {
  LegacyPorts ports = cLogin();
  ports.stream = true;
  return ports;
}
inline void streamIdleRobot(LegacyController& ctl) {
  ctl.rtde->setValueSource([](const std::string& name, double) -> json {
    if (name == "R1_robot_mode") return "Idle";
    if (name == "R1_safety_mode") return "Normal";
    if (name == "R1_message") return json::array();
    if (name.find("bits") != std::string::npos) return 0;
    return json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  });
}

// One context logged in through rs_login to a controller of its own; the registry is
// emptied before and after.
class CApiContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rs_uninitialize();
    ASSERT_EQ(rs_create_context(&id), 0);
    ASSERT_EQ(rs_login(id, "127.0.0.1", ctl.base), 0);
  }
  void TearDown() override { rs_uninitialize(); }

  LegacyController ctl{cLogin()};
  int16_t id = -1;
};

// The channel of the state topic the client announced; -1 when none came within 10 s.
inline int stateChannel(LegacyController& ctl) {
  int channel = -1;
  ctl.rtde->waitUntil(
      [&] {
        for (const auto& r : ctl.rtde->recipes()) {
          const json& recipe = r.message.at(1);
          if (recipe.value("segments", json::array()).dump().find("R1_robot_mode") != std::string::npos)
            channel = recipe.value("chanel", -1);
        }
        return channel >= 0;
      },
      std::chrono::seconds(10));
  return channel;
}

}  // namespace zarn::test
