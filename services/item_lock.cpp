// The identifiers being worked on in this process.
#include "services/item_lock.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace {

struct HeldItems {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> held;
};

// Never destroyed: the web process ends through exit() while a download may
// still wait here for another, and destroying a condition that a thread waits
// on blocks until that thread wakes, which would then never be.
HeldItems& Items() {
  static HeldItems& items = *new HeldItems;
  return items;
}

}  // namespace

ItemLock::ItemLock(std::string identifier) : identifier_(std::move(identifier)) {
  HeldItems& items = Items();
  std::unique_lock<std::mutex> lock(items.mutex);
  items.released.wait(lock, [&] { return items.held.count(identifier_) == 0; });
  items.held.insert(identifier_);
}

ItemLock::~ItemLock() {
  HeldItems& items = Items();
  {
    std::lock_guard<std::mutex> lock(items.mutex);
    items.held.erase(identifier_);
  }
  items.released.notify_all();
}
