// The turns of whole-file reads: a count under a mutex.
#include "services/reading_turn.h"

#include <condition_variable>
#include <mutex>

namespace {

// Enough to keep the disk and a few processors busy.
constexpr int kReadsAtOnce = 4;

struct Turns {
  std::mutex mutex;
  std::condition_variable freed;
  int taken = 0;  // under mutex
};

// Never destroyed: the web process ends through exit() while a read may still
// wait here for its turn, and destroying a condition that a thread waits on
// blocks until that thread wakes, which would then never be.
Turns& SharedTurns() {
  static Turns& turns = *new Turns;
  return turns;
}

}  // namespace

ReadingTurn::ReadingTurn() {
  Turns& turns = SharedTurns();
  std::unique_lock<std::mutex> lock(turns.mutex);
  turns.freed.wait(lock, [&] { return turns.taken < kReadsAtOnce; });
  ++turns.taken;
}

ReadingTurn::~ReadingTurn() {
  Turns& turns = SharedTurns();
  {
    const std::lock_guard<std::mutex> lock(turns.mutex);
    --turns.taken;
  }
  turns.freed.notify_one();
}
