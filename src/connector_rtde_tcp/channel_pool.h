#pragma once
// Free channel ids of one direction, handed out last in, first out. A fill adds 0..99 in
// order, so 99 goes first.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zarn {
namespace rtde {

class ChannelPool {
 public:
  explicit ChannelPool(int count = 100) : count_(count) { fill(); }

  void fill() {
    free_.clear();
    for (int id = 0; id < count_; ++id) free_.push_back(id);
  }

  bool empty() const { return free_.empty(); }
  bool isFree(int id) const { return std::find(free_.begin(), free_.end(), id) != free_.end(); }

  // `requested` when it is free, else the id handed out first; -1 when empty. `slot`, when
  // given, receives the id's place in the pool, for putBack.
  int take(int requested, size_t* slot = nullptr) {
    if (free_.empty()) return -1;
    auto it = std::find(free_.begin(), free_.end(), requested);
    if (it == free_.end()) it = free_.end() - 1;
    const int id = *it;
    if (slot) *slot = static_cast<size_t>(it - free_.begin());
    free_.erase(it);
    return id;
  }

  // Undoes a take: the id returns to the place it was taken from, so the pool hands ids out
  // as if it had never been taken.
  void putBack(int id, size_t slot) {
    if (id < 0 || id >= count_ || isFree(id)) return;
    free_.insert(free_.begin() + static_cast<std::ptrdiff_t>(std::min(slot, free_.size())), id);
  }

  // Returns an id to the pool; it becomes the next one handed out. Ids outside the pool's
  // range (the recipe channel, negatives) and ids already free change nothing.
  void give(int id) {
    if (id < 0 || id >= count_ || isFree(id)) return;
    free_.push_back(id);
  }

 private:
  int count_;
  std::vector<int> free_;
};

}  // namespace rtde
}  // namespace zarn
