// Answers of the loopback test server held back until the test lets them go.
#include "tests/support/held_answers.h"

#include <chrono>
#include <utility>

namespace brelt_test {

HeldAnswers::~HeldAnswers() {
  for (auto& [name, gate] : gates_) gate->Open();
}

HttpHandler HeldAnswers::Held(const std::string& name, HttpResponse response) {
  return Held(name, [response](const HttpRequest&) { return response; });
}

HttpHandler HeldAnswers::Held(const std::string& name, HttpHandler handler) {
  std::shared_ptr<Gate> gate = GateNamed(name);
  return [gate, handler](const HttpRequest& request) {
    gate->Wait();
    return handler(request);
  };
}

void HeldAnswers::LetGo(const std::string& name) { GateNamed(name)->Open(); }

std::shared_ptr<HeldAnswers::Gate> HeldAnswers::GateNamed(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<Gate>& gate = gates_[name];
  if (!gate) gate = std::make_shared<Gate>();
  return gate;
}

void HeldAnswers::Gate::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  opened_.notify_all();
}

void HeldAnswers::Gate::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
}

}  // namespace brelt_test
