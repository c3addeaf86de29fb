#pragma once
// The topic callbacks of the legacy login and the tables they use.

#include "service_impl.h"

namespace kivo_robot_namespace {

// Topic callbacks; each runs on the real-time thread under the gate's callbackLock.
void onRobotStateTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser);
void onMessageTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser);
void onIoBitsTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser);
void onSafetyModeTopic(ServiceInterface::Impl& d, zarn::kivo_sdk::InputParser& parser);

// Legacy event type of a controller message code.
int eventTypeForMessage(int code);
// The controller's message template for `code` with each "{}" filled by the next argument.
std::string messageText(int code, const std::vector<std::string>& args);
// Legacy log level of a library log level.
LOG_LEVEL legacyLogLevel(int level);

}  // namespace kivo_robot_namespace
