// Turns at the work on one content item: a fetch asked for after a removal of
// the same item waits for it, whatever thread gets there first; fetches do
// not wait for each other's places that are not in use yet; places that are
// never used do not hold anyone up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/item_lock.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Runs `work` on a thread of its own; the thread is joined when the object goes.
class Worker {
 public:
  template <typename Work>
  explicit Worker(Work work) : thread_([this, work]() mutable {
      work();
      done_ = true;
    }) {}
  ~Worker() { thread_.join(); }
  bool done() const { return done_; }
  bool WaitDone() const { return brelt_test::WaitUntil([this] { return done_.load(); }, 30s); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The removal's place stays until its tickets go (it has posted its answer
// then), not only until its turn ends.
TEST(ItemLock, AFetchAskedForAfterARemovalWaitsForIt) {
  std::optional<ItemTickets> removal(std::in_place, std::vector<std::string>{"x"}, ItemWork::kRemove, "room");
  ItemTickets fetch({"x"}, ItemWork::kFetch);
  std::atomic<bool> removal_done{false};
  std::atomic<bool> fetched_after_removal{false};
  {
    Worker fetcher([&] {
      const ItemLock turn = fetch.Lock(0);
      fetched_after_removal = removal_done.load();
    });
    {
      const ItemLock turn = removal->Lock(0);  // the earlier place never waits for the later one
      EXPECT_FALSE(fetcher.done());
    }
    EXPECT_TRUE(ItemRemovalPending("x", "room"));
    EXPECT_FALSE(fetcher.done());
    removal_done = true;
    removal.reset();
    EXPECT_TRUE(fetcher.WaitDone());
  }
  EXPECT_TRUE(fetched_after_removal);
  EXPECT_FALSE(ItemRemovalPending("x", "room"));
}

// Removals do not wait for each other's finished places: two that take the
// same items in opposite orders both get through.
TEST(ItemLock, RemovalsOfTheSameItemsInOppositeOrdersBothGetThrough) {
  ItemTickets first({"a", "b"}, ItemWork::kRemove, "room");
  ItemTickets second({"b", "a"}, ItemWork::kRemove, "room");
  Worker one([&] {
    for (size_t i = 0; i < 2; ++i) const ItemLock turn = first.Lock(i);
  });
  Worker two([&] {
    for (size_t i = 0; i < 2; ++i) const ItemLock turn = second.Lock(i);
  });
  EXPECT_TRUE(one.WaitDone());
  EXPECT_TRUE(two.WaitDone());
}

TEST(ItemLock, FetchesTakeTheirTurnsInAnyOrderAndUnusedPlacesHoldNobody) {
  ItemTickets first({"x", "y"}, ItemWork::kFetch);
  ItemTickets second({"y"}, ItemWork::kFetch);
  {
    const ItemLock turn = second.Lock(0);  // the first one's place at "y" is not in use
  }
  {
    ItemTickets removal({"x", "z"}, ItemWork::kRemove);
    // Goes without using its places: a later fetch of "z" does not wait for it.
  }
  ItemTickets after_removal({"z"}, ItemWork::kFetch);
  Worker fetcher([&] { const ItemLock turn = after_removal.Lock(0); });
  EXPECT_TRUE(fetcher.WaitDone());
  // The removal's place at "x" went with it; the first fetch's own is still free.
  Worker again([&] { const ItemLock turn = first.Lock(0); });
  EXPECT_TRUE(again.WaitDone());
}

}  // namespace
