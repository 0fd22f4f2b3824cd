// The real libsoup client and relay on the GLib default main context, as under `hushwave invoke`,
// against loopback servers run by the test itself.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "app/permissions.h"
#include "bridge/dispatcher.h"
#include "network/address_rules.h"
#include "network/http_plugin.h"
#include "network/stream_relay_command.h"
#include "network/stream_relay_rules.h"
#include "platform/linux/glib_event_loop.h"
#include "platform/linux/network.h"

namespace {

using namespace std::chrono_literals;
using hushwave::Json;
using hushwave::bridge::Reply;
using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on destruction. A moved-from Fd holds -1 and closes nothing.
// Move assignment is deleted, so an open descriptor cannot be overwritten and lost.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. Handlers rely on the resulting false to learn that their client
    // has gone. One send() may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Waits up to `limit` for the peer to close; true when it did.
bool peer_closed_within(int fd, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    // Polls in slices of 50 ms, so the limit is overrun by about one slice at most. POLLRDHUP also
    // wakes it when the peer has only closed its sending side.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 50) > 0) {
      char c;
      // A byte that does arrive is thrown away and the wait goes on, so this must not be used
      // where the data still matters. End of stream and a reset both count as closed.
      if (::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) return true;
    }
  }
  return false;
}

struct Request {
  std::string method, path;
  std::map<std::string, std::string> headers;  // lower-case names
};

// A loopback HTTP/1.0-style server: one thread per connection, one handler per path.
class TestServer {
 public:
  using Handler = std::function<void(const Request&, int fd)>;

  explicit TestServer(std::string address = "127.0.0.1")
      : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), address_(std::move(address)) {
    // The port is left at 0, so the system picks a free one and getsockname() below reads it back.
    // Tests can then run side by side without agreeing on ports.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
    int one = 1;
    ::setsockopt(listener_.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listener_.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_.fd, 16) != 0) {
      throw std::runtime_error("cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_.fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket listens and the port is known.
    acceptor_ = std::jthread([this] { accept_loop(); });
  }

  ~TestServer() {
    // Handlers that stream forever end only when they see this flag, so it must be set before
    // their threads are joined. Shutting down the listener then wakes the blocked accept4(), and
    // after the acceptor is joined no connection can be added.
    stopping_ = true;
    ::shutdown(listener_.fd, SHUT_RDWR);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    connections_.clear();  // joins
  }

  // The handler map is read without the mutex, so paths must be registered before the first
  // request comes in.
  void on(const std::string& path, Handler handler) { handlers_[path] = std::move(handler); }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://" + address_ + ":" + std::to_string(port_) + path; }
  bool stopping() const { return stopping_; }

  // A copy of the latest request for this path, or nothing if none arrived. Tests use the empty
  // result to prove that a refused request was never sent.
  std::optional<Request> last(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = seen_.find(path);
    return it == seen_.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      // The thread's closure owns the socket, which closes once serve() is done. For responses
      // without a Content-Length that close is what marks the end of the body.
      connections_.emplace_back([this, conn = std::make_shared<Fd>(fd)] { serve(conn->fd); });
    }
  }

  void serve(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // A client that leaves before the blank line is not recorded as a request.
      if (n <= 0) return;
      head.append(buf, static_cast<std::size_t>(n));
    }
    Request request;
    // The head is cut just before the blank line. Lines inside it still end in a carriage return
    // after getline(), the last one does not, so the removal below has to test for it.
    std::istringstream lines(head.substr(0, head.find("\r\n\r\n")));
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    first >> request.method >> request.path;
    while (std::getline(lines, line)) {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // tolower() is undefined for negative values, which a plain char may hold.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (!value.empty() && value.back() == '\r') value.pop_back();
      request.headers[name] = value;
    }
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, and for unknown paths too, so last() also sees requests
      // that are answered with 404.
      seen_[request.path] = request;
    }
    auto it = handlers_.find(request.path);
    if (it == handlers_.end()) {
      send_all(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    } else {
      it->second(request, fd);
    }
  }

  Fd listener_;
  std::string address_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::map<std::string, Handler> handlers_;
  std::mutex mutex_;
  std::map<std::string, Request> seen_;
  std::vector<std::jthread> connections_;
  std::jthread acceptor_;
};

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;  // raw, as received (chunk framing included)
};

// A plain blocking GET that reads at most `max_body` bytes of body, then hangs up.
Response raw_get(const std::string& url, std::size_t max_body = 1 << 20, const std::string& method = "GET") {
  std::smatch m;
  // Only loopback URLs with an explicit port and a path are accepted; anything else throws instead
  // of reaching another host.
  std::regex shape(R"(http://127\.0\.0\.1:(\d+)(/.*))");
  if (!std::regex_match(url, m, shape)) throw std::runtime_error("bad test url " + url);
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(m[1])));
  if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  // Asking for the connection to be closed lets the loop below treat the close as the end of the
  // body.
  send_all(fd.fd, method + " " + std::string(m[2]) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  std::string data;
  char buf[16384];
  Response r;
  std::size_t body_start = std::string::npos;
  // An endless stream ends here once enough body has come, and the socket closes on return. The
  // body may exceed the maximum by part of a buffer, because whole reads are appended.
  while (body_start == std::string::npos || data.size() - body_start < max_body) {
    ssize_t n = ::recv(fd.fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (body_start == std::string::npos && data.find("\r\n\r\n") != std::string::npos) {
      body_start = data.find("\r\n\r\n") + 4;
    }
  }
  // Without a complete head the status stays 0, which matches no expected status.
  if (body_start == std::string::npos) return r;
  std::istringstream lines(data.substr(0, body_start - 4));
  std::string line, version;
  std::getline(lines, line);
  std::istringstream(line) >> version >> r.status;
  while (std::getline(lines, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (!value.empty() && value.back() == '\r') value.pop_back();
    r.headers[name] = value;
  }
  r.body = data.substr(body_start);
  return r;
}

std::string encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Going through unsigned char keeps bytes above 0x7f positive, so the shift below gives an index
  // from 0 to 15.
  for (unsigned char c : text) {
    // The characters left as they are match JavaScript's encodeURIComponent. Everything else must
    // be escaped, because the station URL travels inside the relay URL's own query.
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      // A colon is 0x3A, so the digits are 3 and 10 and the result is "%3A".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The http plug-in and the relay command on the real backends and a real GLib loop.
struct NetHost {
  // The member order matters: the dispatcher is built on the loop and the pool. Destruction runs
  // backwards, so the relay and the HTTP client go first and the loop goes last.
  hushwave::platform::linux_glib::GlibEventLoop loop;
  hushwave::bridge::WorkerPool pool{1};
  hushwave::bridge::Dispatcher dispatcher{loop, pool, hushwave::app::main_window_may_call};
  std::unique_ptr<hushwave::platform::HttpClient> http = hushwave::platform::linux_soup::make_http_client();
  std::unique_ptr<hushwave::platform::StreamRelay> relay;

  explicit NetHost(const std::string& config_url, hushwave::platform::RelayLimits limits = {})
      : relay(hushwave::platform::linux_soup::make_stream_relay(limits)) {
    hushwave::network::register_http_plugin(dispatcher, http.get(), hushwave::network::HttpScope(config_url));
    hushwave::network::register_stream_relay_command(dispatcher, relay.get());
  }

  Reply call(const std::string& cmd, const Json& args = Json::object()) {
    std::optional<Reply> reply;
    // The answer callback stores the reply and stops the loop, so call() behaves like a blocking
    // function while the command itself runs asynchronously on the loop.
    dispatcher.dispatch({cmd, args}, {}, [&](Reply r) {
      reply = std::move(r);
      loop.quit();
    });
    loop.run();
    return *reply;
  }

  // Runs `work` on another thread while the loop serves the relay.
  template <typename Work>
  auto off_loop(Work work) {
    // The relay is served by the loop on this thread, so a blocking client has to run elsewhere or
    // both would wait for each other. Capturing by reference works because get() below waits for
    // the thread to finish.
    auto result = std::async(std::launch::async, [&] {
      auto value = work();
      // Posted, so that the loop is stopped from its own thread.
      loop.post([this] { loop.quit(); });
      return value;
    });
    loop.run();
    return result.get();
  }

  std::string relay_base() {
    auto reply = call("get_stream_relay");
    if (!reply.ok) throw std::runtime_error(reply.error);
    // The base URL ends in "url=", so a test only appends the encoded station address.
    return reply.value["baseUrl"].get<std::string>();
  }
};

// A connection to the relay's port, made off the loop.
Fd connect_to(int port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  return fd;
}

int relay_port(const std::string& base) { return std::stoi(base.substr(base.find(':', 5) + 1)); }

// Reads one response with a Content-Length body; its head, or "" when the peer closed first.
std::string read_response(int fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    // Waits for the whole body as well as the head, since the tests hang up or reuse the
    // connection right after. A response without a Content-Length counts as having no body.
    auto end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::smatch m;
      std::string head = data.substr(0, end);
      std::size_t length = 0;
      if (std::regex_search(head, m, std::regex("Content-Length: (\\d+)", std::regex::icase)))
        length = std::stoul(m[1]);
      if (data.size() >= end + 4 + length) return head;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    data.append(buf, static_cast<std::size_t>(n));
  }
}

// Reads at least `bytes` more from a streamed response; false when it stopped first.
bool keeps_streaming(int fd, std::size_t bytes) {
  char buf[16384];
  // The response head counts towards the total too, so the amounts asked for should be well above
  // its size.
  std::size_t got = 0;
  while (got < bytes) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int open_descriptors() {
  // Descriptor entries are plain numbers, so skipping names with a leading dot removes just "."
  // and "..".
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (auto* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count - 1;  // the directory itself
}

// Tests look for version 7 after the round trip, to show that this very body came back.
const char* kManifest = R"({"version":7,"stations":[{"id":"loopback","name":"Loopback FM"}]})";

}  // namespace

TEST(HttpPluginIntegration, FetchesAManifestFromTheLoopbackOverride) {
  TestServer server;
  server.on("/config/stations.json", [](const Request&, int fd) {
    send_all(fd, std::string("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n") + kManifest);
  });
  // A redirect within the configured server is followed, even when it is written as a bare path.
  server.on("/config/moved.json", [&](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 302 Found\r\nLocation: /config/stations.json\r\n\r\n");
  });
  server.on("/config/away.json", [&](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.2:" + std::to_string(server.port()) +
                     "/config/stations.json\r\n\r\n");
  });
  // The address handed over here is also the scope within which the plug-in may fetch.
  NetHost host(server.url(""));

  auto reply = host.call(
      "plugin:http|fetch",
      {{"url", server.url("/config/stations.json")}, {"method", "GET"}, {"headers", {{"Accept", "application/json"}}}});
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value["status"], 200);
  EXPECT_EQ(reply.value["ok"], true);
  EXPECT_EQ(reply.value["headers"]["content-type"], "application/json");
  EXPECT_EQ(Json::parse(reply.value["body"].get<std::string>())["version"], 7);
  auto seen = server.last("/config/stations.json");
  ASSERT_TRUE(seen);
  // The first header was passed in by the caller; the second was not, so the plug-in adds it by
  // itself.
  EXPECT_EQ(seen->headers["accept"], "application/json");
  EXPECT_EQ(seen->headers["cache-control"], "no-cache");

  auto moved = host.call("plugin:http|fetch", {{"url", server.url("/config/moved.json")}});
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(Json::parse(moved.value["body"].get<std::string>())["version"], 7);

  auto away = host.call("plugin:http|fetch", {{"url", server.url("/config/away.json")}});
  EXPECT_FALSE(away.ok);
  EXPECT_NE(away.error.find("Redirect refused"), std::string::npos) << away.error;
}

TEST(HttpPluginIntegration, AbandonsARequestThatTakesLongerThanEightSeconds) {
  TestServer server;
  // Stays -1 unless the server sees the client hang up, and -1 also fails the lower bound at the
  // end.
  std::atomic<long long> hung_up_after_ms{-1};
  server.on("/config/slow.json", [&](const Request&, int fd) {
    auto start = Clock::now();
    // Waits one second past the expected limit. If the client never gives up, it gets a valid
    // manifest, so the test fails on the reply and does not hang.
    if (peer_closed_within(fd, 9s)) {
      hung_up_after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      return;
    }
    send_all(fd, std::string("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n") + kManifest);
  });
  NetHost host(server.url(""));

  auto start = Clock::now();
  auto reply = host.call("plugin:http|fetch", {{"url", server.url("/config/slow.json")}});
  auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error.find("timed out"), std::string::npos) << reply.error;
  // Half a second below and one second above the eight seconds leave room for timers and a busy
  // machine.
  EXPECT_GE(elapsed, 7.5);
  EXPECT_LE(elapsed, 9.0);
  // Really aborted: the server saw the connection close before it would have answered.
  for (int i = 0; i < 40 && hung_up_after_ms < 0; ++i) std::this_thread::sleep_for(25ms);
  // The server notices the close on its own thread, so the loop above gives it up to 40 times 25
  // ms, one second, to write the value down.
  EXPECT_GE(hung_up_after_ms, 7500);
  EXPECT_LT(hung_up_after_ms, 9000);
}

TEST(StreamRelayIntegration, StreamsAnEndlessBodyWithTheCorsHeaderAndHangsUpUpstream) {
  TestServer server;
  std::atomic<bool> upstream_gone{false};
  std::atomic<std::size_t> upstream_sent{0};
  server.on("/live", [&](const Request&, int fd) {
    // No CORS header, no length: a radio stream.
    if (!send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Loopback FM\r\n\r\n")) return;
    // One chunk of 8 KiB every 2 ms makes the 512 KiB wanted below 64 chunks, which take a
    // fraction of a second.
    std::string chunk(8192, '\x55');
    while (!server.stopping()) {
      // A failed send is the only sign this side gets that the relay has dropped the upstream
      // connection.
      if (!send_all(fd, chunk)) {
        upstream_gone = true;
        return;
      }
      upstream_sent += chunk.size();
      std::this_thread::sleep_for(2ms);
    }
  });
  NetHost host("");
  auto base = host.relay_base();
  // The path carries a token of 64 hex digits.
  EXPECT_TRUE(std::regex_match(base, std::regex(R"(http://127\.0\.0\.1:\d+/[0-9a-f]{64}/stream\?url=)"))) << base;
  EXPECT_EQ(host.relay_base(), base);  // one relay per run

  const std::size_t want = 512 * 1024;
  auto response = host.off_loop([&] { return raw_get(base + encode_component(server.url("/live")), want); });
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers["access-control-allow-origin"], "*");
  EXPECT_EQ(response.headers["content-type"], "audio/mpeg");
  EXPECT_EQ(response.headers["icy-name"], "Loopback FM");
  EXPECT_GE(response.body.size(), want);
  // The body still contains chunk framing, so it cannot be compared byte for byte. A long unbroken
  // run of the payload shows that the data came through.
  EXPECT_NE(response.body.find(std::string(1024, '\x55')), std::string::npos);

  // The client hung up: the relay must stop reading upstream.
  auto gone = host.off_loop([&] {
    // Polls for up to 200 times 25 ms, five seconds. It runs off the loop because the relay needs
    // the loop to notice that its client has left.
    for (int i = 0; i < 200 && !upstream_gone; ++i) std::this_thread::sleep_for(25ms);
    return upstream_gone.load();
  });
  EXPECT_TRUE(gone) << "upstream still sending after " << upstream_sent << " bytes";
}

TEST(StreamRelayIntegration, RefusesEverythingButTheTokenAndHttpUpstreams) {
  TestServer server;
  server.on("/finite", [](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\nContent-Length: 12\r\n\r\nhello stream");
  });
  server.on("/to-http", [&](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 302 Found\r\nLocation: " + server.url("/finite") + "\r\n\r\n");
  });
  server.on("/to-file",
            [](const Request&, int fd) { send_all(fd, "HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n"); });
  NetHost host("");
  auto base = host.relay_base();
  // Passes the colon after "http" to the one before the port; the token starts after the next
  // slash.
  auto token_start = base.find(':', 5);
  token_start = base.find('/', token_start) + 1;
  auto wrong_token = base;
  // Replaces one hex digit by another, so the token keeps its length and shape and only its value
  // is wrong.
  wrong_token[token_start] = wrong_token[token_start] == 'a' ? 'b' : 'a';

  struct Case {
    std::string url;
    std::string method;
    int status;
  };
  // A wrong token and a wrong path look the same from outside, both 404. A missing or non-HTTP
  // station address is 400, and another method is 405. A redirect that leaves HTTP is 502, because
  // it shows up only after the upstream has answered, while a redirect to another HTTP address is
  // followed.
  const Case cases[] = {
      {wrong_token + encode_component(server.url("/finite")), "GET", 404},
      {base.substr(0, base.find("/stream?")) + "/other?url=" + encode_component(server.url("/finite")), "GET", 404},
      {base + encode_component("file:///etc/passwd"), "GET", 400},
      {base + encode_component("data:audio/mpeg;base64,AAAA"), "GET", 400},
      {base.substr(0, base.find("?")), "GET", 400},
      {base + encode_component(server.url("/finite")), "POST", 405},
      {base + encode_component(server.url("/to-file")), "GET", 502},
      {base + encode_component(server.url("/to-http")), "GET", 200},
  };
  for (const auto& c : cases) {
    auto response = host.off_loop([&] { return raw_get(c.url, 1 << 20, c.method); });
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.url << "\n" << response.body;
    if (c.status == 200) {
      EXPECT_EQ(response.headers["access-control-allow-origin"], "*");
      // Searched for and not compared, since the raw body may include chunk framing.
      EXPECT_NE(response.body.find("hello stream"), std::string::npos);
    }
    if (c.status == 502) {
      EXPECT_NE(response.body.find("Redirect refused"), std::string::npos) << response.body;
    }
  }
  EXPECT_FALSE(server.last("/etc/passwd"));
}

TEST(StreamRelayIntegration, ClosedKeepAliveConnectionsLeaveNoDescriptorBehind) {
  NetHost host("");
  const int port = relay_port(host.relay_base());
  // Taken once the relay is already listening, so its own descriptors are part of the baseline.
  // Client and relay share this process, so both ends of a connection are counted.
  const int before = open_descriptors();
  // Far more than the 8 descriptors of slack allowed below, so even one left behind per connection
  // would show.
  const int requests = 2000;
  auto answered = host.off_loop([&] {
    int count = 0;
    for (int i = 0; i < requests; ++i) {
      auto fd = connect_to(port);
      send_all(fd.fd, "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");  // keep-alive, then hang up
      // The path has no token, so 404 is the right answer; each such answer adds one to the count.
      // The socket closes at the end of the iteration.
      count += read_response(fd.fd).starts_with("HTTP/1.1 404");
    }
    return count;
  });
  EXPECT_EQ(answered, requests);
  // The relay sees the hang-ups on its loop: wait for them to settle.
  auto after = host.off_loop([&] {
    for (int i = 0; i < 200 && open_descriptors() > before + 8; ++i) std::this_thread::sleep_for(25ms);
    return open_descriptors();
  });
  std::cout << "[relay] open descriptors before " << before << ", after " << requests << " requests " << after << "\n";
  EXPECT_LE(after, before + 8);
}

TEST(StreamRelayIntegration, ShutsSilentAndSlowClientsButNeverAStreamInProgress) {
  TestServer server;
  std::atomic<bool> upstream_gone{false};
  server.on("/live", [&](const Request&, int fd) {
    if (!send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")) return;
    std::string chunk(8192, '\x55');
    while (!server.stopping() && send_all(fd, chunk)) std::this_thread::sleep_for(2ms);
    upstream_gone = true;
  });
  // The relay is left waiting for a response head that never comes, which is a different state
  // from a client that sends nothing.
  server.on("/never", [&](const Request&, int fd) {  // accepts the request, never answers
    while (!server.stopping() && !peer_closed_within(fd, 100ms)) {
    }
  });
  // The short idle timeout keeps the test quick, and the cap is high enough not to interfere.
  NetHost host("", {.max_connections = 64, .idle_timeout = 300ms});
  auto base = host.relay_base();
  const int port = relay_port(base);

  auto outcome = host.off_loop([&] {
    auto stream = connect_to(port);
    auto path = base.substr(base.find('/', 7)) + encode_component(server.url("/live"));
    send_all(stream.fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Reading this much proves the stream is running before the idle connections are opened.
    bool streaming = keeps_streaming(stream.fd, 16384);

    auto silent = connect_to(port);
    auto slow = connect_to(port);
    // One line break is missing from the end, so the relay keeps waiting for more headers.
    send_all(slow.fd, "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // the head never ends
    auto waiting = connect_to(port);
    auto never = base.substr(base.find('/', 7)) + encode_component(server.url("/never"));
    send_all(waiting.fd, "GET " + never + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");

    std::vector<std::string> held;
    // Ten seconds is far above the 300 ms timeout, so a slow machine does not fail the test. The
    // connections are opened together, and the later ones go on timing out while this one is
    // awaited.
    if (!peer_closed_within(silent.fd, 10s)) held.push_back("silent");
    if (!peer_closed_within(slow.fd, 10s)) held.push_back("slow");
    if (!peer_closed_within(waiting.fd, 10s)) held.push_back("waiting for upstream");
    // The stream started before those three and outlived their timeout.
    if (!streaming || !keeps_streaming(stream.fd, 256 * 1024)) held.push_back("stream cut");
    return held;
  });
  EXPECT_TRUE(outcome.empty()) << ::testing::PrintToString(outcome);
  // Let the relay wind the stream down before it goes.
  host.off_loop([&] {
    for (int i = 0; i < 200 && !upstream_gone; ++i) std::this_thread::sleep_for(25ms);
    return 0;
  });
}

TEST(StreamRelayIntegration, RefusesConnectionsOverTheCapWhileEarlierOnesLive) {
  // The idle timeout is a minute, so the silent connections below cannot be closed by it and make
  // room under the cap.
  NetHost host("", {.max_connections = 4, .idle_timeout = 60s});
  const int port = relay_port(host.relay_base());
  auto outcome = host.off_loop([&] {
    std::vector<Fd> earlier;
    // These send nothing yet; an open connection takes a place under the cap without a request.
    for (int i = 0; i < 4; ++i) earlier.push_back(connect_to(port));
    // The system completes the connection before the relay sees it, so connecting succeeds and the
    // refusal shows only as a close.
    auto over = connect_to(port);
    std::vector<std::string> faults;
    if (!peer_closed_within(over.fd, 10s)) faults.push_back("over the cap, still open");
    for (auto& fd : earlier) {
      // Refusing the fifth connection must not have disturbed the first four.
      send_all(fd.fd, "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      if (!read_response(fd.fd).starts_with("HTTP/1.1 404")) faults.push_back("an earlier one went unanswered");
    }
    // Those were answered and closed: room again.
    bool served_again = false;
    // The client ends in `earlier` are still open here, so room can come only from the relay
    // closing its side. It does that on its loop, hence the retries.
    for (int i = 0; i < 200 && !served_again; ++i) {
      auto fd = connect_to(port);
      send_all(fd.fd, "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      served_again = read_response(fd.fd).starts_with("HTTP/1.1 404");
      if (!served_again) std::this_thread::sleep_for(25ms);
    }
    if (!served_again) faults.push_back("no room after the earlier ones closed");
    return faults;
  });
  EXPECT_TRUE(outcome.empty()) << ::testing::PrintToString(outcome);
}

// With the real rules the exception is only for a station written as a loopback literal, so a
// name that resolves to loopback is refused: the address is checked, not the name.
TEST(StreamRelayIntegration, RefusesLocalAddressesUnlessTheStationIsALoopbackLiteral) {
  TestServer server;
  server.on("/finite", [](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\nContent-Length: 12\r\n\r\nhello stream");
  });
  const std::string by_name = "http://localhost:" + std::to_string(server.port());
  server.on("/to-name", [&](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 302 Found\r\nLocation: " + by_name + "/finite\r\n\r\n");
  });
  NetHost host("");
  auto base = host.relay_base();
  const std::string refusal = "The stream's address is a local or private network address";

  // Two other spellings of the same server: a name that resolves to loopback, and the IPv4 address
  // mapped into IPv6. Neither may pass as the loopback literal.
  for (const auto& station :
       {by_name + "/finite", "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/finite"}) {
    auto refused = host.off_loop([&] { return raw_get(base + encode_component(station)); });
    EXPECT_EQ(refused.status, 502) << station;
    EXPECT_NE(refused.body.find(refusal), std::string::npos) << station << ": " << refused.body;
  }
  // Has to come before the next request, which really does fetch this path.
  EXPECT_FALSE(server.last("/finite"));

  // The exception belongs to the station, so once it is written as a loopback literal, its
  // redirect to the same machine by name is followed too.
  auto allowed = host.off_loop([&] { return raw_get(base + encode_component(server.url("/to-name"))); });
  EXPECT_EQ(allowed.status, 200);
  EXPECT_NE(allowed.body.find("hello stream"), std::string::npos);
}

// No public name resolves here, so "public" is simulated: the rule is the real one except that
// 127.0.0.2 counts as a public address. What this proves is the plumbing: the address of every
// hop is checked after resolution and a refused hop sends nothing.
TEST(StreamRelayIntegration, RefusesARedirectFromAPublicStationToALocalAddress) {
  TestServer local;
  local.on("/secret", [](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nsecret");
  });
  TestServer station("127.0.0.2");
  station.on("/finite", [](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\nContent-Length: 12\r\n\r\nhello stream");
  });
  station.on("/to-local", [&](const Request&, int fd) {
    send_all(fd, "HTTP/1.0 302 Found\r\nLocation: " + local.url("/secret") + "\r\n\r\n");
  });
  NetHost host("");
  // Starts from the real rules and replaces the address check alone, so redirects and schemes are
  // judged as usual.
  auto rules = hushwave::network::relay_rules();
  rules.vet_address = [](std::string_view, std::span<const std::uint8_t> address) -> hushwave::Status {
    const std::uint8_t pretend_public[] = {127, 0, 0, 2};
    // Compares lengths as well, so a 16-byte IPv6 address never matches. All others go to the real
    // check, without the exception for loopback literals.
    if (std::equal(address.begin(), address.end(), std::begin(pretend_public), std::end(pretend_public))) return {};
    return hushwave::network::refuse_local_address(address);
  };
  // Started directly and not through the command, because the altered rules have to be passed in.
  // The base URL is therefore built by hand from the port and token.
  auto listening = host.relay->start(rules);
  ASSERT_TRUE(listening) << listening.error();
  auto base = hushwave::network::relay_base_url(listening->port, listening->token);

  auto redirected = host.off_loop([&] { return raw_get(base + encode_component(station.url("/to-local"))); });
  EXPECT_EQ(redirected.status, 502);
  EXPECT_NE(redirected.body.find("The stream's address is a local or private network address"), std::string::npos)
      << redirected.body;
  // The first hop was asked and the second was not, so the refusal came between the redirect and
  // the next request.
  EXPECT_TRUE(station.last("/to-local"));
  EXPECT_FALSE(local.last("/secret"));

  auto direct = host.off_loop([&] { return raw_get(base + encode_component(station.url("/finite"))); });
  EXPECT_EQ(direct.status, 200);
  EXPECT_NE(direct.body.find("hello stream"), std::string::npos);
}

#ifdef HUSHWAVE_EXE
namespace {

// `hushwave invoke` in line mode, with the configuration service address from the environment.
class Invoke {
 public:
  // `soft_file_limit`: started with this soft limit on open files.
  explicit Invoke(const std::string& config_url, std::optional<rlim_t> soft_file_limit = std::nullopt) {
    // The child reads from the first pipe and writes to the second. With O_CLOEXEC the original
    // ends vanish at exec and only the copies on 0 and 1 remain; otherwise the child would hold
    // the writing end of its own input and never see it end.
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      // An inherited value is left out, so the environment holds the variable only once.
      if (!std::string_view(*e).starts_with("HUSHWAVE_CONFIG_URL=")) env_text.emplace_back(*e);
    }
    env_text.push_back("HUSHWAVE_CONFIG_URL=" + config_url);
    // Built before fork(), since allocating in the child of a threaded process could block. The
    // pointers are taken only after the last string is added, because growing the vector may move
    // the strings.
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Changed in the child alone, so the test process keeps its own limit. Without a requested
      // value the same limits are written back.
      rlimit files{};
      ::getrlimit(RLIMIT_NOFILE, &files);
      if (soft_file_limit) files.rlim_cur = *soft_file_limit;
      ::setrlimit(RLIMIT_NOFILE, &files);
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::execle(HUSHWAVE_EXE, "hushwave", "invoke", static_cast<char*>(nullptr), env.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The parent has just closed the child's ends. If it kept the writing end of the output pipe,
    // reading would not report the end when the child exits.
    in_.fd = to_child[1];
    out_.fd = from_child[0];
  }

  ~Invoke() {
    ::close(std::exchange(in_.fd, -1));  // end of input ends the run
    // The wait can end only because the input was closed first. The member would otherwise close
    // after this body, with the child still waiting for a line. Waiting also keeps the child from
    // staying behind as a zombie.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  Json call(const Json& line) {
    // dump() without indentation writes no line breaks, so one request is exactly one line.
    std::string text = line.dump() + "\n";
    for (std::string_view rest = text; !rest.empty();) {
      ssize_t n = ::write(in_.fd, rest.data(), rest.size());
      if (n <= 0) throw std::runtime_error("hushwave invoke stopped reading");
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Longer than the eight seconds a fetch may take, so a timeout inside the child is still
    // reported as an answer.
    auto end = Clock::now() + 15s;
    while (buffer_.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{out_.fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::read(out_.fd, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    auto newline = buffer_.find('\n');
    if (newline == std::string::npos) throw std::runtime_error("no answer from hushwave invoke");
    auto answer = buffer_.substr(0, newline);
    // Anything after the newline stays for the next call, since one read may bring more than one
    // line.
    buffer_.erase(0, newline + 1);
    return Json::parse(answer);
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  Fd in_, out_;
  std::string buffer_;
};

}  // namespace

TEST(HushwaveInvoke, FetchesThroughTheConfiguredServiceAndRelaysAStream) {
  TestServer server;
  server.on("/config/stations.json", [](const Request&, int fd) {
    send_all(fd, std::string("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n") + kManifest);
  });
  server.on("/live", [&](const Request&, int fd) {
    if (!send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")) return;
    std::string chunk(8192, '\x55');
    while (!server.stopping() && send_all(fd, chunk)) std::this_thread::sleep_for(2ms);
  });
  Invoke invoke(server.url(""));

  auto fetched = invoke.call({{"cmd", "plugin:http|fetch"}, {"args", {{"url", server.url("/config/stations.json")}}}});
  ASSERT_EQ(fetched["ok"], true) << fetched.dump();
  EXPECT_EQ(Json::parse(fetched["value"]["body"].get<std::string>())["version"], 7);
  auto outside = invoke.call({{"cmd", "plugin:http|fetch"}, {"args", {{"url", "https://config.example.com/"}}}});
  EXPECT_EQ(outside["ok"], false);

  auto relay = invoke.call({{"cmd", "get_stream_relay"}});
  ASSERT_EQ(relay["ok"], true) << relay.dump();
  // Called directly on this thread, unlike with NetHost, because the relay runs on the loop of the
  // child process.
  auto response = raw_get(relay["value"]["baseUrl"].get<std::string>() + encode_component(server.url("/live")), 65536);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers["access-control-allow-origin"], "*");
  EXPECT_GE(response.body.size(), 65536u);
}
#endif

#ifdef HUSHWAVE_EXE
TEST(HushwaveInvoke, RaisesTheSoftOpenFileLimitToTheHardLimit) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  // With a hard limit this low, a soft limit of 256 would leave nothing to raise and the check
  // would prove nothing.
  if (files.rlim_max <= 256) GTEST_SKIP() << "hard limit too low to lower the soft one";
  Invoke invoke("", 256);
  ASSERT_EQ(invoke.call({{"cmd", "get_stream_relay"}})["ok"], true);  // running, past start-up

  std::ifstream limits("/proc/" + std::to_string(invoke.pid()) + "/limits");
  std::string line, soft;
  while (std::getline(limits, line)) {
    // The limit's name contains spaces, so the line cannot be split into words from the start.
    // Linux pads the name column to 26 characters, and the first word after it is the soft limit.
    if (line.starts_with("Max open files")) std::istringstream(line.substr(26)) >> soft;
  }
  // The kernel prints an infinite limit as a word, not as a number.
  EXPECT_EQ(soft, files.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(files.rlim_max));
}
#endif
