// The turns of whole-file reads: a count under a mutex.
#include "services/reading_turn.h"

#include <condition_variable>
#include <mutex>

namespace {

// Enough to keep the disk and a few processors busy.
constexpr int kReadsAtOnce = 4;

std::mutex g_turns_mutex;
std::condition_variable g_turn_freed;
int g_turns_taken = 0;  // under g_turns_mutex

}  // namespace

ReadingTurn::ReadingTurn() {
  std::unique_lock<std::mutex> lock(g_turns_mutex);
  g_turn_freed.wait(lock, [] { return g_turns_taken < kReadsAtOnce; });
  ++g_turns_taken;
}

ReadingTurn::~ReadingTurn() {
  {
    const std::lock_guard<std::mutex> lock(g_turns_mutex);
    --g_turns_taken;
  }
  g_turn_freed.notify_one();
}
