// The places in line of the items being worked on in this process.
#include "services/item_lock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>

namespace {

struct Place {
  uint64_t number;
  ItemWork work;
  std::string cache;
  bool working;
};

struct Line {
  std::atomic<uint64_t> removals_ended{0};
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t last_number = 0;
  std::map<std::string, std::list<Place>> places;  // by identifier, in the order taken
};

// Never destroyed: the web process ends through exit() while a download may
// still wait here for another, and destroying a condition that a thread waits
// on blocks until that thread wakes, which would then never be.
Line& TheLine() {
  static Line& line = *new Line;
  return line;
}

// Called with the mutex held.
uint64_t TakePlace(Line& line, const std::string& identifier, ItemWork work, const std::string& cache = {}) {
  const uint64_t number = ++line.last_number;
  line.places[identifier].push_back({number, work, cache, false});
  return number;
}

// The place may start when nothing else works on the item and no earlier
// place of the other kind of work still waits.
bool MayStart(const std::list<Place>& places, uint64_t number) {
  const auto own = std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.number == number; });
  for (const Place& place : places) {
    if (place.working) return false;
  }
  return std::none_of(places.begin(), own, [&](const Place& p) { return p.work != own->work; });
}

void WaitForTurn(const std::string& identifier, uint64_t number) {
  Line& line = TheLine();
  std::unique_lock<std::mutex> lock(line.mutex);
  std::list<Place>& places = line.places[identifier];
  line.changed.wait(lock, [&] { return MayStart(places, number); });
  for (Place& place : places) {
    if (place.number == number) place.working = true;
  }
}

// The place stays in line, no longer working on the item.
void EndTurn(const std::string& identifier, uint64_t number) {
  Line& line = TheLine();
  {
    std::lock_guard<std::mutex> lock(line.mutex);
    const auto found = line.places.find(identifier);
    if (found == line.places.end()) return;
    for (Place& place : found->second) {
      if (place.number == number) place.working = false;
    }
  }
  line.changed.notify_all();
}

void Leave(const std::string& identifier, uint64_t number) {
  Line& line = TheLine();
  {
    std::lock_guard<std::mutex> lock(line.mutex);
    const auto found = line.places.find(identifier);
    if (found == line.places.end()) return;
    found->second.remove_if([&](const Place& p) { return p.number == number; });
    if (found->second.empty()) line.places.erase(found);
  }
  line.changed.notify_all();
}

}  // namespace

ItemTickets::ItemTickets(const std::vector<std::string>& identifiers, ItemWork work, const std::string& cache)
    : work_(work) {
  Line& line = TheLine();
  std::lock_guard<std::mutex> lock(line.mutex);
  for (const std::string& identifier : identifiers) {
    places_.push_back({identifier, TakePlace(line, identifier, work, cache), false});
  }
}

ItemTickets::~ItemTickets() { GiveUpPlaces(); }

ItemTickets::ItemTickets(ItemTickets&& other) noexcept
    : places_(std::move(other.places_)), work_(other.work_) {
  other.places_.clear();
}

ItemTickets& ItemTickets::operator=(ItemTickets&& other) noexcept {
  if (this != &other) {
    GiveUpPlaces();
    places_ = std::move(other.places_);
    work_ = other.work_;
    other.places_.clear();
  }
  return *this;
}

ItemLock ItemTickets::Lock(size_t index) {
  Place& place = places_.at(index);
  place.used = true;
  return ItemLock(place.identifier, place.number, work_, work_ == ItemWork::kRemove);
}

void ItemTickets::GiveUpPlaces() {
  for (const Place& place : places_) {
    if (!place.used || work_ == ItemWork::kRemove) Leave(place.identifier, place.number);
  }
  places_.clear();
}

uint64_t ItemRemovalsEnded() { return TheLine().removals_ended; }

bool ItemRemovalPending(const std::string& identifier, const std::string& cache) {
  Line& line = TheLine();
  std::lock_guard<std::mutex> lock(line.mutex);
  const auto found = line.places.find(identifier);
  return found != line.places.end() && std::any_of(found->second.begin(), found->second.end(), [&](const Place& p) {
           return p.work == ItemWork::kRemove && p.cache == cache;
         });
}

ItemLock::ItemLock(std::string identifier, ItemWork work) : identifier_(std::move(identifier)), work_(work) {
  Line& line = TheLine();
  {
    std::lock_guard<std::mutex> lock(line.mutex);
    number_ = TakePlace(line, identifier_, work);
  }
  WaitForTurn(identifier_, number_);
}

ItemLock::ItemLock(std::string identifier, uint64_t number, ItemWork work, bool keeps_place)
    : identifier_(std::move(identifier)), number_(number), work_(work), keeps_place_(keeps_place) {
  WaitForTurn(identifier_, number_);
}

ItemLock::ItemLock(ItemLock&& other) noexcept
    : identifier_(std::move(other.identifier_)),
      number_(other.number_),
      work_(other.work_),
      keeps_place_(other.keeps_place_) {
  other.number_ = 0;
}

ItemLock::~ItemLock() {
  if (number_ == 0) return;
  // Counted before the turn ends, so that whoever waits for the item already sees it.
  if (work_ == ItemWork::kRemove) ++TheLine().removals_ended;
  if (keeps_place_)
    EndTurn(identifier_, number_);
  else
    Leave(identifier_, number_);
}
