#pragma once
// The real-time values the simulated robot streams, one table: each output name with its
// source, the remote method whose answer it streams. The stream thus reads the same robot as
// the remote calls (persistent answers, the motion and service models, the type defaults),
// and a value and its method cannot disagree.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarn::sim {

class RtdeChannel;
class SimulatedController;

using json = nlohmann::json;

struct RealtimeValue {
  const char* name;    // output name; "R1_" values are those of robot1
  const char* method;  // full remote method name whose answer is streamed; none: `constant`
  json constant;       // the value streamed when no remote method reports it
};

// Every value, in the order of the channel's default output map.
const std::vector<RealtimeValue>& realtimeValues();

// Makes `channel` stream the table's values read from `controller` (the controller must
// outlive the channel). A name the table lacks, or whose method answers with an error, has no
// value: the channel streams null in its place and logs the name once.
void streamRealtimeValues(RtdeChannel& channel, SimulatedController& controller);

}  // namespace zarn::sim
