#pragma once
// A legacy service logged in to the simulated controller, with helpers to read what the
// controller was asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy_fixture.h"
#include "support/client_fixture.h"

namespace zarn::test {

class LoggedInTest : public LegacyTest {
 protected:
  void SetUp() override { ASSERT_EQ(login(), 0); }
  void TearDown() override { expectAllScriptsUsed(*ctl.rpc); }

  sim::SimulatedController& sim() { return *ctl.rpc; }
  // Full remote name of a method of robot1's interface ("MotionControl.moveLine").
  static std::string robot(const std::string& method) { return "robot1." + method; }
  // "params" of every request of the method, in order.
  std::vector<json> paramsOf(const std::string& method) const {
    std::vector<json> out;
    for (const auto& r : ctl.requestsOf(method)) out.push_back(r.params);
    return out;
  }
  size_t countOf(const std::string& method) const { return ctl.requestsOf(method).size(); }
  // Answers every unscripted request of the method with `result`.
  void answer(const std::string& method, json result) { sim().setDefault(method, std::move(result)); }
};

inline wayPoint_S waypointAt(double x, double y, double z) {
  wayPoint_S w{};
  w.position = {x, y, z};
  w.orientation = {1, 0, 0, 0};
  for (int i = 0; i < 6; ++i) w.jointAngles[i] = 0.1 * (i + 1);
  return w;
}

}  // namespace zarn::test
