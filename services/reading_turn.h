// Reading a file whole, and parsing it, takes several times the file's size
// in memory, and a page may start any number of reads in one go, each on a
// thread of its own. So that their memory stays bounded, only a few reads of
// the process do this work at the same time; the others wait for their turn.
#pragma once

class ReadingTurn {
 public:
  // Waits until fewer than the allowed number of reads hold a turn.
  ReadingTurn();
  ~ReadingTurn();
  ReadingTurn(const ReadingTurn&) = delete;
  ReadingTurn& operator=(const ReadingTurn&) = delete;
};
