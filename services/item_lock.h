// Work on one content item in a renderer process runs one piece at a time: two
// downloads of the same item would otherwise write the same archive, target
// and cache files at once, and a removal from the cache could take an item
// away in the middle of its download.
//
// A place in line is taken when the page asks for the work, on the renderer
// thread, and the work waits for it on its own thread. Between a download and
// a removal of one item the page's order holds: the page that removes a stale
// item and then asks for it again gets the new one, never the stale one
// copied out of the cache just before it went. Downloads among themselves,
// and removals among themselves, take their turns in any order.
//
// A removal's places stay in line after their turns, until its tickets go:
// the removal then has posted its answer, which takes the items out of the
// index, and a download asked for after it gets the item only then. Its own
// answer, which puts the item back into the index, so always comes after
// the removal's, however long the removal takes over its other items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ItemWork { kFetch, kRemove };

class ItemLock;

// One place in line for each of a list of identifiers, in list order. The
// places not used (and a removal's used ones) are given up when the object goes. `cache` names the cache
// that the work reads or changes (the content type): one identifier may name
// items of several types, each in a cache of its own, and a removal from one
// of them leaves the others' items alone.
class ItemTickets {
 public:
  ItemTickets() = default;
  ItemTickets(const std::vector<std::string>& identifiers, ItemWork work, const std::string& cache = {});
  ~ItemTickets();
  ItemTickets(ItemTickets&& other) noexcept;
  ItemTickets& operator=(ItemTickets&& other) noexcept;
  ItemTickets(const ItemTickets&) = delete;
  ItemTickets& operator=(const ItemTickets&) = delete;

  // Waits for the turn of the `index`-th identifier; the turn ends with the
  // lock. Each place is used once.
  ItemLock Lock(size_t index);

 private:
  struct Place {
    std::string identifier;
    uint64_t number = 0;
    bool used = false;
  };
  void GiveUpPlaces();

  std::vector<Place> places_;
  ItemWork work_ = ItemWork::kFetch;
};

// How many removals of an item from a cache have ended in this process.
uint64_t ItemRemovalsEnded();
// Whether a removal of `identifier` from `cache` has been asked for and is
// still in line (its answer not posted yet).
bool ItemRemovalPending(const std::string& identifier, const std::string& cache);

class ItemLock {
 public:
  // Takes a place for `identifier` now and waits for its turn.
  explicit ItemLock(std::string identifier, ItemWork work = ItemWork::kFetch);
  ~ItemLock();
  ItemLock(ItemLock&& other) noexcept;
  ItemLock& operator=(ItemLock&&) = delete;
  ItemLock(const ItemLock&) = delete;
  ItemLock& operator=(const ItemLock&) = delete;

 private:
  friend class ItemTickets;
  ItemLock(std::string identifier, uint64_t number, ItemWork work, bool keeps_place);

  std::string identifier_;
  uint64_t number_ = 0;  // 0: moved from
  ItemWork work_;
  bool keeps_place_ = false;  // the place stays in line after the turn, for its tickets to give up
};
