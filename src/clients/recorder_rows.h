#pragma once
// The recorder's rows as text, and the names it offers for a value the controller does not
// have: kept apart from the recorder so that tests check them directly.

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zarn {
namespace rtde {

// Bytes of rows that may wait for the disk before messages count as missed (8 MiB; tests
// lower it to see a full buffer quickly). Read when a recording starts.
std::atomic<size_t>& recorderBufferLimit();

// Appends `value` in its shortest form that reads back to the same double ("1", "0.25",
// "-1.5e-07", "nan", "inf").
void appendNumber(std::string& out, double value);

// A header field: the name as it is, or in double quotes (inner quotes doubled) when it
// holds a comma, a quote or a line break.
std::string csvField(const std::string& name);

// The offered names close to `name` (a likely typing slip or another case), nearest first,
// at most five.
std::vector<std::string> closeNames(const std::string& name, const std::map<std::string, int>& offered);

}  // namespace rtde
}  // namespace zarn
