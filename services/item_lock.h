// Two downloads of one renderer process that fetch the same content item at
// the same time would write the same archive, target files and cache files
// at once. An ItemLock makes the work on one identifier run one at a time.
#pragma once

#include <string>

class ItemLock {
 public:
  // Waits until no other ItemLock of the process holds `identifier`.
  explicit ItemLock(std::string identifier);
  ~ItemLock();
  ItemLock(const ItemLock&) = delete;
  ItemLock& operator=(const ItemLock&) = delete;

 private:
  std::string identifier_;
};
