/*
 * Checks the address rules of the network code in three layers. parse_url turns text into a
 * normalised address or refuses it, HttpScope allows addresses that share the origin of the
 * configuration service, and route_relay_request decides whether a local relay request may go to
 * its upstream. The last two are compared on the normalised address they return, so a change in
 * how parse_url writes addresses shows up in their tables too.
 */
#include <gtest/gtest.h>

#include "network/http_scope.h"
#include "network/stream_relay_rules.h"
#include "network/url.h"

using hushwave::network::HttpScope;
using hushwave::network::parse_url;
using hushwave::network::route_relay_request;

TEST(Url, StrictAuthorityAndNormalisedPath) {
  // Scheme and host become lower case, the space and "|" are escaped, and the fragment is dropped.
  // An escape already present, "%7e", stays as written: it is neither decoded nor put in upper
  // case.
  auto url = parse_url("HTTPS://Config.Example.COM:8443/a b/%7e?q=1|2#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->serialize(), "https://config.example.com:8443/a%20b/%7e?q=1%7C2");
  EXPECT_EQ(parse_url("http://[::1]:9/x")->effective_port(), 9);
  EXPECT_EQ(parse_url("https://h")->serialize(), "https://h/");

  // Ports must be whole numbers from 1 to 65535, a host may have no empty label, and non-ASCII
  // letters or percent escapes in it are refused rather than converted. The backslash row matters
  // because browsers read "\" as "/" there: one reader would see evil.com as the host, another
  // config.example.com.
  for (const char* bad :
       {"", "config.example.com/x", "https:/x", "https://", "https://h:/", "https://h:0/", "https://h:65536/",
        "https://h:8a/", "https://bäd.example/", "https://b%61d.example/", "https://a b/",
        "https://evil.com\\@config.example.com/", "https://h..x/", "https://[::1/", "https://[::1]x/", "1http://h/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

TEST(HttpScope, OnlyTheConfigurationServiceHost) {
  struct Case {
    const char* config;
    const char* url;
    const char* fetched;  // null: refused
  };
  const Case cases[] = {
      {"https://config.example.com", "https://config.example.com/config/stations.json",
       "https://config.example.com/config/stations.json"},
      {"https://config.example.com/base/", "https://CONFIG.example.com:443/other/path?x=1#f",
       "https://config.example.com:443/other/path?x=1"},
      {"https://config.example.com", "https://other.example.com/config/stations.json", nullptr},
      {"https://config.example.com", "https://config.example.com.evil.com/", nullptr},
      {"https://config.example.com", "https://config.example.com@evil.com/", nullptr},
      {"https://config.example.com", "https://user@config.example.com/", nullptr},
      {"https://config.example.com", "https://config.example.com:8443/", nullptr},
      {"https://config.example.com", "http://config.example.com/", nullptr},
      {"https://config.example.com", "https://xn--cnfig-7ua.example.com/", nullptr},
      {"https://config.example.com", "https://cönfig.example.com/", nullptr},
      {"https://config.example.com", "file:///etc/passwd", nullptr},
      {"https://config.example.com", "https://config.example.com\\@evil.com/", nullptr},
      {"https://config.example.com", "//config.example.com/x", nullptr},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123/config/presets.json",
       "http://127.0.0.1:8123/config/presets.json"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8124/config/presets.json", nullptr},
      {"http://127.0.0.1:8123", "http://localhost:8123/config/presets.json", nullptr},
      {"http://127.0.0.1:8123", "https://127.0.0.1:8123/", nullptr},
      {"http://config.example.com", "http://config.example.com/", nullptr},  // http only on loopback
      {"http://localhost:8123", "http://localhost:8123/", nullptr},
      {"", "https://config.example.com/", nullptr},
      {"not a url", "https://config.example.com/", nullptr},
  };
  for (const auto& c : cases) {
    auto vetted = HttpScope(c.config).check(c.url);
    if (c.fetched) {
      ASSERT_TRUE(vetted) << c.config << " " << c.url << ": " << vetted.error();
      EXPECT_EQ(*vetted, c.fetched);
    } else {
      EXPECT_FALSE(vetted) << c.config << " " << c.url;
    }
  }
  // An empty configuration address gets its own message, so a switched-off refresh can be told
  // from a refused address.
  EXPECT_EQ(HttpScope("").check("https://config.example.com/").error(),
            "Manifest refresh is disabled: no configuration service address is set");
  EXPECT_EQ(HttpScope("https://config.example.com").check("https://evil.com/").error(),
            "The http plug-in may only fetch https://config.example.com/…, not https://evil.com/");
}

TEST(StreamRelayRules, OnlyTheTokenPathWithAnHttpUpstream) {
  const std::string token(64, 'a');
  const std::string path = "/" + token + "/stream";
  struct Case {
    const char* method;
    std::string path;
    // nullopt is a request with no query at all, as opposed to an empty one.
    std::optional<std::string_view> query;
    int status;
    const char* upstream;
  };
  // Status 0 means the request may go upstream. The checks run in order: path and token first
  // (404), then the method (405), then the query (400). So a POST to a wrong path gets 404 and
  // does not reveal that the path was the trouble-free part. In the query, "+" decodes to a space,
  // which the normalised upstream writes as "%20", and a second "url" is refused rather than one
  // of the two being picked.
  const Case cases[] = {
      {"GET", path, "url=https%3A%2F%2Fradio.example%2Flive%3Fa%3D1%26b%3D2", 0, "https://radio.example/live?a=1&b=2"},
      {"GET", path, "x=1&url=http%3A%2F%2F10.0.0.2%3A8000%2F", 0, "http://10.0.0.2:8000/"},
      {"GET", path, "url=http://radio.example/a+b", 0, "http://radio.example/a%20b"},
      {"GET", "/" + std::string(64, 'b') + "/stream", "url=http%3A%2F%2Fr.example%2F", 404, nullptr},
      {"GET", "/" + token.substr(1) + "/stream", "url=http%3A%2F%2Fr.example%2F", 404, nullptr},
      {"GET", path + "/", "url=http%3A%2F%2Fr.example%2F", 404, nullptr},
      {"GET", "/" + token, "url=http%3A%2F%2Fr.example%2F", 404, nullptr},
      {"POST", "/wrong/stream", "url=http%3A%2F%2Fr.example%2F", 404, nullptr},
      {"POST", path, "url=http%3A%2F%2Fr.example%2F", 405, nullptr},
      {"CONNECT", path, "url=http%3A%2F%2Fr.example%2F", 405, nullptr},
      {"GET", path, std::nullopt, 400, nullptr},
      {"GET", path, "url=", 400, nullptr},
      {"GET", path, "uri=http%3A%2F%2Fr.example%2F", 400, nullptr},
      {"GET", path, "url=file%3A%2F%2F%2Fetc%2Fpasswd", 400, nullptr},
      {"GET", path, "url=data%3Aaudio%2Fmpeg%3Bbase64%2CAAAA", 400, nullptr},
      {"GET", path, "url=ftp%3A%2F%2Fr.example%2F", 400, nullptr},
      {"GET", path, "url=http%3A%2F%2Fr.example%2F&url=http%3A%2F%2Fs.example%2F", 400, nullptr},
      {"GET", path, "url=http%3A%2F%2Fr.example%2F%zz", 400, nullptr},
  };
  for (const auto& c : cases) {
    auto route = route_relay_request(c.method, c.path, c.query, token);
    EXPECT_EQ(route.status, c.status) << c.method << " " << c.path << "?" << c.query.value_or("");
    if (c.upstream) {
      EXPECT_EQ(route.upstream, c.upstream);
    }
  }
  // With an empty token the expected path would work out as "//stream", so this request would
  // match it. An empty token must therefore match nothing.
  EXPECT_EQ(route_relay_request("GET", "//stream", "url=http%3A%2F%2Fr.example%2F", "").status, 404);
  // The base ends in "url=", so a percent-encoded upstream address can be appended directly.
  EXPECT_EQ(hushwave::network::relay_base_url(4567, token), "http://127.0.0.1:4567/" + token + "/stream?url=");
}
