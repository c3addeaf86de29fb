// The channel bookkeeping of an RTDE connection without sockets: topics and their ids,
// subscriptions, receive counts and the rate check, and the reset of a disconnect.

#include <gtest/gtest.h>

#include "connector_rtde_tcp/channel_table.h"

namespace zarn::rtde {
namespace {

using Result = ChannelTable::Topic::Result;

// Gives the table a version of 3, one input name and three output names; each test calls it first,
// so that registerTopic has names to check against.
void connect(ChannelTable& table) {
  table.setConnectInfo(3, {{"in_a", 1}}, {{"out_a", 1}, {"out_b", 2}, {"R1_message", 3}});
}

TEST(RtdeChannelTable, TopicsTakeIdsFromTheirDirectionsPool) {
  ChannelTable table;
  connect(table);
  struct Step {
    bool toServer;
    std::vector<std::string> names;
    int requested;
    Result result;
    int id;               // for Registered
    const char* missing;  // for MissingName
  };
  // Traced: requested 0 takes id 0, a second 0 falls to 99, -1 also takes the highest free id, 98,
  // and 7 or 5 are given as asked; a failed step takes no id.
  const Step steps[] = {
      {false, {"out_a"}, 0, Result::Registered, 0, nullptr},
      {false, {"out_a"}, 0, Result::Registered, 99, nullptr},  // taken: the first id handed out
      {false, {"out_b"}, 7, Result::Registered, 7, nullptr},
      {false, {"out_b"}, -1, Result::Registered, 98, nullptr},
      {true, {"in_a"}, 0, Result::Registered, 0, nullptr},  // the input pool is separate
      {false, {"out_a", "nope"}, 5, Result::MissingName, -1, "nope"},
      {true, {"out_a"}, 5, Result::MissingName, -1, "out_a"},  // names are checked per direction
      {false, {}, 5, Result::Registered, 5, nullptr},          // an empty list passes
  };
  for (const auto& s : steps) {
    const auto topic = table.registerTopic(s.toServer, s.names, 50.0, s.requested);
    EXPECT_EQ(topic.result, s.result) << s.requested;
    if (s.result == Result::Registered) {
      EXPECT_EQ(topic.recipe.chanel, s.id);
      EXPECT_EQ(topic.recipe.to_server, s.toServer);
      EXPECT_EQ(topic.recipe.segments, s.names);
    }
    if (s.result == Result::MissingName) {
      EXPECT_EQ(topic.missing, s.missing);
    }
  }
  // Outputs 0, 99, 7, 98 and 5 make five, and the single input recipe is in_a's.
  EXPECT_EQ(table.outputRecipes().size(), 5u);
  EXPECT_EQ(table.inputRecipes().size(), 1u);

  // Removing 98 puts it back in the output pool, so the next request for the taken id 0 receives
  // 98.
  table.removeTopic(false, 98);
  EXPECT_EQ(table.outputRecipes().count(98), 0u);
  EXPECT_EQ(table.registerTopic(false, {"out_a"}, 1.0, 0).recipe.chanel, 98) << "a returned id goes out next";
  // 150 was never handed out, so its removal adds nothing and the next free id is 97.
  table.removeTopic(false, 150);
  EXPECT_EQ(table.registerTopic(false, {"out_a"}, 1.0, 0).recipe.chanel, 97) << "ids outside the pool are not kept";

  // Six output ids are in use here; the loop fills the pool to 100, the next output request is
  // refused, and the input pool still has room.
  int registered = static_cast<int>(table.outputRecipes().size());
  for (; registered < 100; ++registered)
    ASSERT_EQ(table.registerTopic(false, {"out_a"}, 1.0, -1).result, Result::Registered);
  EXPECT_EQ(table.registerTopic(false, {"out_a"}, 1.0, -1).result, Result::Exhausted);
  EXPECT_EQ(table.registerTopic(true, {"in_a"}, 1.0, -1).result, Result::Registered);
}

TEST(RtdeChannelTable, SubscriptionsCountsAndRateCheck) {
  ChannelTable table;
  connect(table);
  ASSERT_EQ(table.registerTopic(false, {"out_a"}, 50.0, 0).recipe.chanel, 0);
  ASSERT_EQ(table.registerTopic(false, {"R1_message"}, 50.0, 1).recipe.chanel, 1);
  int calls = 0;
  table.subscribe(0, [&](kivo_sdk::InputParser&) { ++calls; });
  table.subscribe(1, [](kivo_sdk::InputParser&) {});
  table.subscribe(5, [](kivo_sdk::InputParser&) {});  // no recipe: never warns
  EXPECT_TRUE(static_cast<bool>(table.subscription(0)));
  EXPECT_FALSE(static_cast<bool>(table.subscription(2)));

  // At 50 per second over 5 seconds, 250 are expected: 199 warns while 200 passes below.
  for (int i = 0; i < 199; ++i) table.deliver(0);
  table.deliver(2);  // not subscribed: not counted
  EXPECT_EQ(table.checkRates(5.0),
            std::vector<std::string>{"The chanel 0 of RTDE received 199 packages less than 250 in 5 seconds"});
  for (int i = 0; i < 200; ++i) table.deliver(0);
  EXPECT_TRUE(table.checkRates(5.0).empty()) << "200 of an expected 200";
  // The last check zeroed every count, so channel 0 now has none and warns again; channel 1, never
  // delivered to, adds no line in any check.
  EXPECT_EQ(table.checkRates(5.0).size(), 1u) << "counts were zeroed";

  table.removeTopic(false, 0);
  EXPECT_FALSE(static_cast<bool>(table.subscription(0))) << "an output topic's removal drops its subscription";
  EXPECT_TRUE(table.checkRates(5.0).empty());

  EXPECT_EQ(table.version(), 3);
  // Reset clears the version, recipes and subscriptions; setConnectInfo must run again before
  // topics can be registered.
  table.reset();
  EXPECT_EQ(table.version(), -1);
  EXPECT_TRUE(table.outputMap().empty());
  EXPECT_TRUE(table.outputRecipes().empty());
  EXPECT_FALSE(static_cast<bool>(table.subscription(1)));
  table.setConnectInfo(3, {}, {{"out_a", 1}});
  EXPECT_EQ(table.registerTopic(false, {"out_a"}, 1.0, 0).recipe.chanel, 0) << "the pools were refilled";
}

}  // namespace
}  // namespace zarn::rtde
