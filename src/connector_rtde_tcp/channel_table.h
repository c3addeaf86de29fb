#pragma once
// The channel bookkeeping of one RTDE connection, without sockets: the connect information
// (version, name maps), the two channel-id pools, the registered recipes, the subscriptions
// and the per-channel receive counts. Thread-safe: one internal mutex guards all of it for
// short sections; callbacks are handed out as copies and destroyed outside the lock.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "connector_rtde_tcp/channel_pool.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn {
namespace rtde {

using SubscribeCallback = kivo_sdk::RtdeClient::SubscribeCallback;

// Messages a channel should receive in `windowSeconds`: ceil(frequency × window × 0.8),
// or 0 for a topic whose one segment ends with "_message" (sent only when there is news)
// and for a channel without recipe.
double expectedMessages(const common_interface::RtdeRecipe* recipe, double windowSeconds);

class ChannelTable {
 public:
  // Outcome of registering a topic.
  struct Topic {
    enum class Result { Registered, MissingName, Exhausted } result = Result::Registered;
    common_interface::RtdeRecipe recipe;  // Registered: the stored recipe and its channel id
    std::string missing;                  // MissingName: the first unknown name
    size_t poolSlot = 0;                  // Registered: where the id was in its pool
  };

  // Keeps the connect information of a new connection.
  void setConnectInfo(int version, std::map<std::string, int> input, std::map<std::string, int> output);
  // Forgets everything: pools refilled, recipes, maps, subscriptions and counts emptied,
  // version -1.
  void reset();

  int version() const;
  std::map<std::string, int> inputMap() const;
  std::map<std::string, int> outputMap() const;
  std::unordered_map<int, common_interface::RtdeRecipe> inputRecipes() const;
  std::unordered_map<int, common_interface::RtdeRecipe> outputRecipes() const;

  // Checks the names against the direction's map, takes `requested` when it is free (else
  // the id handed out first) and stores the recipe under it. Nothing changes on failure.
  Topic registerTopic(bool toServer, const std::vector<std::string>& names, double frequency, int requested);
  // Returns the id to its pool and forgets its recipe (and, for output, its subscription and count).
  void removeTopic(bool toServer, int channel);
  // Undoes a registerTopic whose announcement was never sent: the id goes back to its place
  // in its pool and its recipe is forgotten; a subscription to the id stays.
  void unregisterTopic(const Topic& topic);

  // Replaces the channel's subscription and zeroes its count.
  void subscribe(int channel, SubscribeCallback callback);
  // A copy of the channel's subscription (empty when there is none).
  SubscribeCallback subscription(int channel) const;
  // Hands one message to a subscribed channel: a copy of its subscription (empty when there is
  // none), the message counted under the same lock.
  SubscribeCallback deliver(int channel);
  // Takes back the count of a message whose callback failed.
  void undeliver(int channel);
  // One receive-rate check over a window: the warning texts of channels below their
  // expected count; every count is zeroed.
  std::vector<std::string> checkRates(double windowSeconds);

 private:
  mutable std::mutex mutex_;
  int version_ = -1;
  std::map<std::string, int> inputMap_, outputMap_;
  std::unordered_map<int, common_interface::RtdeRecipe> inputRecipes_, outputRecipes_;
  ChannelPool inputPool_, outputPool_;
  std::unordered_map<int, SubscribeCallback> subscriptions_;
  std::unordered_map<int, int> receiveCounts_;
};

}  // namespace rtde
}  // namespace zarn
