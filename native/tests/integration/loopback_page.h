#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace hushwave::testing {

// An HTTP server on 127.0.0.1 that answers every GET with a page of `page(n)`, n counting the
// requests for "/" from 1: a stand-in front end for the host's development address.
class LoopbackPage {
 public:
  explicit LoopbackPage(std::function<std::string(int n)> page);
  ~LoopbackPage();
  LoopbackPage(const LoopbackPage&) = delete;
  LoopbackPage& operator=(const LoopbackPage&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int loads() const { return loads_; }

 private:
  void serve();

  std::function<std::string(int)> page_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> loads_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace hushwave::testing
