// Answers of the loopback test server that wait until the test lets them go,
// so that a test holds a moment (a transfer under way, a page still waiting
// for its answer) for as long as it needs instead of guessing a time.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/http_test_server.h"

namespace brelt_test {

// Every held answer goes at the latest when this object ends (or after a
// minute), so that no connection outlives the test.
class HeldAnswers {
 public:
  HeldAnswers() = default;
  ~HeldAnswers();
  HeldAnswers(const HeldAnswers&) = delete;
  HeldAnswers& operator=(const HeldAnswers&) = delete;

  // A handler that answers `response` once `name` is let go.
  HttpHandler Held(const std::string& name, HttpResponse response);
  // A handler that answers what `handler` makes once `name` is let go.
  HttpHandler Held(const std::string& name, HttpHandler handler);
  void LetGo(const std::string& name);

 private:
  class Gate {
   public:
    void Open();
    void Wait();

   private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
  };
  std::shared_ptr<Gate> GateNamed(const std::string& name);

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Gate>> gates_;
};

}  // namespace brelt_test
