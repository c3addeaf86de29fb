/*
 * Keeps the RTDE channel bookkeeping of one connection: the name-to-id maps from the connect
 * handshake, the free channel ids of each direction, the recipes registered on them, and the
 * callbacks and receive counts of subscribed output channels. Every member takes mutex_. Callbacks
 * being replaced are moved into a local declared before the lock, so they are destroyed after it
 * is released. deliver and undeliver count packages, and checkRates compares these counts with
 * each recipe's rate and then zeroes them.
 */
#include "connector_rtde_tcp/channel_table.h"

#include <cmath>
#include <sstream>

#include "transport/text.h"

namespace zarn {
namespace rtde {

using common_interface::RtdeRecipe;

// Returns 0 with no recipe, or when the only segment ends in "_message", so such channels are
// never flagged. Otherwise it is 80% of frequency times window, rounded up: 125 Hz over 0.5 s
// gives ceil(50) = 50.
double expectedMessages(const RtdeRecipe* recipe, double windowSeconds) {
  if (!recipe) return 0.0;
  if (recipe->segments.size() == 1 && endsWith(recipe->segments[0], "_message")) return 0.0;
  return std::ceil(recipe->frequency * windowSeconds * 0.8);
}

void ChannelTable::setConnectInfo(int version, std::map<std::string, int> input, std::map<std::string, int> output) {
  std::lock_guard<std::mutex> lock(mutex_);
  version_ = version;
  inputMap_ = std::move(input);
  outputMap_ = std::move(output);
}

void ChannelTable::reset() {
  // Locals are destroyed in reverse order, so the old callbacks outlive the lock_guard and are
  // destroyed after mutex_ is released.
  std::unordered_map<int, SubscribeCallback> old;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  inputPool_.fill();
  outputPool_.fill();
  inputRecipes_.clear();
  outputRecipes_.clear();
  inputMap_.clear();
  outputMap_.clear();
  old.swap(subscriptions_);
  receiveCounts_.clear();
  version_ = -1;
}

int ChannelTable::version() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

std::map<std::string, int> ChannelTable::inputMap() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inputMap_;
}

std::map<std::string, int> ChannelTable::outputMap() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputMap_;
}

std::unordered_map<int, RtdeRecipe> ChannelTable::inputRecipes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inputRecipes_;
}

std::unordered_map<int, RtdeRecipe> ChannelTable::outputRecipes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputRecipes_;
}

// Every name is checked before an id is taken, so an unknown name returns MissingName and leaves
// the pool unchanged.
ChannelTable::Topic ChannelTable::registerTopic(bool toServer, const std::vector<std::string>& names, double frequency,
                                                int requested) {
  Topic topic;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& known = toServer ? inputMap_ : outputMap_;
  for (const auto& name : names) {
    if (!known.count(name)) {
      topic.result = Topic::Result::MissingName;
      topic.missing = name;
      return topic;
    }
  }
  ChannelPool& pool = toServer ? inputPool_ : outputPool_;
  // The slot is kept in the Topic so that unregisterTopic can put the id back exactly where it
  // was.
  const int id = pool.take(requested, &topic.poolSlot);
  if (id < 0) {
    topic.result = Topic::Result::Exhausted;
    return topic;
  }
  topic.recipe = RtdeRecipe{toServer, id, frequency, 0, names};
  (toServer ? inputRecipes_ : outputRecipes_)[id] = topic.recipe;
  return topic;
}

// An input channel only frees its id and recipe. An output channel also loses its subscription and
// receive count. The pool's give ignores ids outside its range.
void ChannelTable::removeTopic(bool toServer, int channel) {
  SubscribeCallback old;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  if (toServer) {
    inputPool_.give(channel);
    inputRecipes_.erase(channel);
    return;
  }
  outputPool_.give(channel);
  outputRecipes_.erase(channel);
  auto it = subscriptions_.find(channel);
  if (it != subscriptions_.end()) {
    old = std::move(it->second);
    subscriptions_.erase(it);
  }
  receiveCounts_.erase(channel);
}

// Undoes registerTopic through putBack, so later takes hand out ids in the same order as before.
// Subscriptions are not touched.
void ChannelTable::unregisterTopic(const Topic& topic) {
  const bool toServer = topic.recipe.to_server;
  const int channel = topic.recipe.chanel;
  std::lock_guard<std::mutex> lock(mutex_);
  (toServer ? inputPool_ : outputPool_).putBack(channel, topic.poolSlot);
  (toServer ? inputRecipes_ : outputRecipes_).erase(channel);
}

void ChannelTable::subscribe(int channel, SubscribeCallback callback) {
  SubscribeCallback old;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] creates the entry when it is absent. The swap moves any previous callback into old.
  old.swap(subscriptions_[channel]);
  subscriptions_[channel] = std::move(callback);
  receiveCounts_[channel] = 0;
}

SubscribeCallback ChannelTable::subscription(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = subscriptions_.find(channel);
  return it == subscriptions_.end() ? SubscribeCallback() : it->second;
}

// Returns a copy, so the caller can invoke it outside the lock, and counts one received package.
SubscribeCallback ChannelTable::deliver(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = subscriptions_.find(channel);
  if (it == subscriptions_.end() || !it->second) return SubscribeCallback();
  ++receiveCounts_[channel];
  return it->second;
}

void ChannelTable::undeliver(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = receiveCounts_.find(channel);
  // Never lets a count go below zero.
  if (it != receiveCounts_.end() && it->second > 0) --it->second;
}

std::vector<std::string> ChannelTable::checkRates(double windowSeconds) {
  std::vector<std::string> warnings;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : receiveCounts_) {
    auto it = outputRecipes_.find(entry.first);
    const RtdeRecipe* recipe = it == outputRecipes_.end() ? nullptr : &it->second;
    const double frequency = recipe ? recipe->frequency : 0.0;
    // The message names the full frequency × window, but the test uses the rounded-up 80% figure.
    // Counts reset after each check, so every window stands alone.
    if (entry.second < expectedMessages(recipe, windowSeconds)) {
      std::ostringstream text;
      text << "The chanel " << entry.first << " of RTDE received " << entry.second << " packages "
           << "less than " << frequency * windowSeconds << " in " << windowSeconds << " seconds";
      warnings.push_back(text.str());
    }
    entry.second = 0;
  }
  return warnings;
}

}  // namespace rtde
}  // namespace zarn
