#pragma once
// Periods and bounds of the RTDE and script clients. Each client reads them when it is
// constructed; tests shorten them to keep the 1 s and 5 s periods out of their run time.

#include <chrono>

namespace zarn {

struct StreamTimings {
  std::chrono::milliseconds login{1000};        // login waits this long for the receive thread
  std::chrono::milliseconds publish{100};       // publish waits this long for its write
  std::chrono::milliseconds heartbeat{1000};    // heartbeat tick; the ping goes out after two idle ticks
  std::chrono::milliseconds rateWindow{5000};   // receive-rate check period
  std::chrono::milliseconds connectInfo{5000};  // bound of the connect-information read
  std::chrono::milliseconds socketSend{10000};  // bound of a script write, or of finishing a started frame
};

// The values new clients take.
StreamTimings streamTimings();
void setStreamTimings(const StreamTimings& timings);

}  // namespace zarn
