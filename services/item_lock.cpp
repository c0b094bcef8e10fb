// The identifiers being worked on in this process.
#include "services/item_lock.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace {

std::mutex g_mutex;
std::condition_variable g_released;
std::set<std::string> g_held;

}  // namespace

ItemLock::ItemLock(std::string identifier) : identifier_(std::move(identifier)) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_released.wait(lock, [this] { return g_held.count(identifier_) == 0; });
  g_held.insert(identifier_);
}

ItemLock::~ItemLock() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_held.erase(identifier_);
  }
  g_released.notify_all();
}
