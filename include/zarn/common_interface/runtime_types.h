#pragma once
// Result types of the controller's program runtime (RuntimeMachine).

#include <string>
#include <tuple>

namespace zarn {
namespace common_interface {

// A task's plan context: two numbers reported by the controller and a comment text.
using PlanContextResult = std::tuple<int, int, std::string>;

// Name of the command last executed and its execution state (such as "FINISHED").
using ExecutionStatus = std::tuple<std::string, std::string>;

// The execution status with a third number reported by the controller.
using ExecutionStatus1 = std::tuple<std::string, std::string, int>;

}  // namespace common_interface
}  // namespace zarn
