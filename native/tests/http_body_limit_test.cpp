// The http plug-in's body limit on the real libsoup client, against a loopback server that
// answers with far more than a manifest.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/permissions.h"
#include "bridge/dispatcher.h"
#include "network/http_plugin.h"
#include "platform/linux/glib_event_loop.h"
#include "platform/linux/network.h"

namespace {

using hushwave::Json;
using hushwave::bridge::Reply;

constexpr std::size_t kMiB = 1024 * 1024;

// Peak resident memory of this process so far, in MiB ("VmHWM" of /proc/self/status).
std::size_t peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The figure follows the label in kB; stoul skips the blanks before it and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) / 1024;
  }
  return 0;
}

// Answers one GET with `head` and then `body_size` zero bytes (none framing: the connection's end
// ends the body), stopping early when the client hangs up.
class BulkServer {
 public:
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back. The
  // thread starts last, when the listener and the port are ready.
  BulkServer(std::string head, std::size_t body_size) : head_(std::move(head)), body_size_(body_size) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0) {
      throw std::runtime_error("cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::jthread([this] { serve(); });
  }
  // Shutting the listener down wakes accept4 if no client ever came; otherwise the join would wait
  // for good.
  ~BulkServer() {
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the close, so the thread cannot use a descriptor number that has been closed
    // or given out again.
    thread_.join();
    ::close(listener_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::size_t sent() const { return sent_; }
  bool done() const { return done_; }

 private:
  void serve() {
    // Serves a single connection, so each fetch needs a server of its own.
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    char buf[4096];
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // The body consists of the digit '0', not NUL bytes; the exact-limit test compares it with the
    // same character.
    std::string chunk(256 * 1024, '0');
    // MSG_NOSIGNAL turns a client that hung up into a failed send; a SIGPIPE would end the whole
    // test process.
    bool ok = ::send(fd, head_.data(), head_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head_.size());
    while (ok && sent_ < body_size_) {
      auto n = ::send(fd, chunk.data(), std::min(chunk.size(), body_size_ - sent_), MSG_NOSIGNAL);
      ok = n > 0;
      // send may take less than was offered, so the bytes actually accepted are counted and the
      // next round asks for the rest.
      if (ok) sent_ += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Also set when the client left early, so it tells that serving ended, not that the whole body
    // went out.
    done_ = true;
  }

  std::string head_;
  std::size_t body_size_;
  int listener_ = -1;
  int port_ = 0;
  // Written by the serving thread and read by the test while it may still be running, hence
  // atomic, like `done_`.
  std::atomic<std::size_t> sent_{0};
  std::atomic<bool> done_{false};
  // Declared last, so the members that serve() uses exist before a thread can run.
  std::jthread thread_;
};

// Sends one fetch through the real dispatcher and blocks until its reply is in. The callback
// stores the reply before it quits the loop, so the optional is filled once run() returns. The
// scope is the server's own base address, which keeps the request permitted.
Reply fetch(const std::string& base, const std::string& url) {
  hushwave::platform::linux_glib::GlibEventLoop loop;
  hushwave::bridge::WorkerPool pool{1};
  hushwave::bridge::Dispatcher dispatcher{loop, pool, hushwave::app::main_window_may_call};
  auto http = hushwave::platform::linux_soup::make_http_client();
  hushwave::network::register_http_plugin(dispatcher, http.get(), hushwave::network::HttpScope(base));
  std::optional<Reply> reply;
  dispatcher.dispatch({"plugin:http|fetch", {{"url", url}}}, {}, [&](Reply r) {
    reply = std::move(r);
    loop.quit();
  });
  loop.run();
  return *reply;
}

}  // namespace

// Far more than the limit is sent at most (the server stops there), so the test stays bounded
// even where the limit is missing.
TEST(HttpBodyLimitIntegration, AHugeAnswerIsRefusedWhileItStreamsAndMemoryStaysLow) {
  constexpr std::size_t kHuge = 256 * kMiB;
  struct Case {
    const char* what;
    std::string head;
  };
  // With a declared length the answer can be refused from its header; without one the limit can be
  // noticed only by counting bytes as they arrive.
  const Case cases[] = {
      {"declared length", "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kHuge) + "\r\n\r\n"},
      {"no length", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n"},
  };
  for (const auto& c : cases) {
    BulkServer server(c.head, kHuge);
    // Measured anew for each case, because the peak does not fall again after the previous one.
    auto peak_before = peak_rss_mib();
    auto reply = fetch(server.base(), server.base() + "/config/huge.json");
    auto peak_after = peak_rss_mib();
    std::cout << "[ figures  ] " << c.what << ": peak RSS " << peak_before << " MiB before, " << peak_after
              << " MiB after\n";
    EXPECT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(reply.error, "The answer from " + server.base() + "/config/huge.json is larger than 8 MiB.") << c.what;
    // 48 MiB leaves room for the 8 MiB limit and the libraries' own buffers, yet holding the 256
    // MiB body would far exceed it.
    EXPECT_LT(peak_after, peak_before + 48) << c.what;
    // The client hung up instead of draining the rest.
    for (int i = 0; i < 200 && !server.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // The wait before this lasts at most 200 × 25 ms = 5 s.
    EXPECT_TRUE(server.done()) << c.what;
    // Counts what the kernel accepted, including bytes the client never read, so the total may
    // well exceed the limit but must stay short of the full body.
    EXPECT_LT(server.sent(), kHuge) << c.what;
  }
}

TEST(HttpBodyLimitIntegration, AnAnswerOfExactlyTheLimitPasses) {
  // Runs both ways of framing the body, since a declared and a counted length could each be off by
  // one at the boundary.
  for (const bool declared : {true, false}) {
    std::string head = "HTTP/1.0 200 OK\r\n";
    if (declared) head += "Content-Length: " + std::to_string(hushwave::network::kHttpBodyLimit) + "\r\n";
    // The blank line that ends the header is added here, after the optional length line.
    BulkServer server(head + "\r\n", hushwave::network::kHttpBodyLimit);
    auto reply = fetch(server.base(), server.base() + "/config/big.json");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["status"], 200);
    EXPECT_EQ(reply.value["body"].get<std::string>(), std::string(hushwave::network::kHttpBodyLimit, '0'));
  }
}
