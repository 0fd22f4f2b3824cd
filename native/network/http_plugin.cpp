/*
 * Registers the asynchronous "fetch" command of the "http" plug-in, which makes GET requests for
 * the page within an HttpScope. Arguments are decoded and checked first, then the address is
 * vetted, the headers are completed and the request goes to the platform client. The client's
 * callback turns the result into JSON and answers through the same respond function. Each path
 * that returns normally before the client is called answers once itself, so a new early exit must
 * do so too.
 */
#include "network/http_plugin.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace hushwave::network {
namespace {

using namespace std::string_view_literals;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// Tests for a non-empty HTTP header name made of letters, digits and the listed punctuation. A
// space or colon fails, so a name cannot run over into the value when the header is written out.
bool is_token(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
  });
}

// Headers that decide where or how the request travels belong to the client, as in a browser.
constexpr std::array kClientOwnedHeaders{"host"sv,       "content-length"sv, "transfer-encoding"sv,
                                         "connection"sv, "keep-alive"sv,     "upgrade"sv,
                                         "te"sv,         "trailer"sv,        "expect"sv};

// Copies the optional "headers" object into a list, throwing ArgumentError at the first bad entry.
// Names keep their spelling, so "Accept" and "accept" can both be in the result; code that
// searches the list has to ignore case.
platform::HttpHeaders decode_headers(const bridge::Args& args) {
  platform::HttpHeaders headers;
  auto given = args.optional<Json>("headers");
  if (!given) return headers;
  auto invalid = [&](const std::string& why) {
    return bridge::ArgumentError("invalid args `headers` for command `" + args.command() + "`: " + why);
  };
  if (!given->is_object()) throw invalid("expected an object of header names to texts");
  for (const auto& [name, value] : given->items()) {
    if (!is_token(name)) throw invalid("not a header name: " + name);
    if (!value.is_string()) throw invalid("the value of " + name + " is not a text");
    const auto& text = value.get_ref<const std::string&>();
    // The explicit length 3 makes the NUL part of the search set; without it the literal would end
    // there. A CR or LF let through could start a header line of its own.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      throw invalid("the value of " + name + " holds a line break");
    }
    // The list holds lower-case names, so the given name is lowered before the search and "HOST"
    // is refused like "host". New entries must be lower case.
    if (std::find(kClientOwnedHeaders.begin(), kClientOwnedHeaders.end(), lower(name)) != kClientOwnedHeaders.end()) {
      throw invalid(name + " is set by the host");
    }
    headers.emplace_back(name, text);
  }
  return headers;
}

// Removes every entry of that name in any spelling before adding one, so a value from the page
// cannot remain beside the new one.
void set_header(platform::HttpHeaders& headers, std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return lower(h.first) == lower(name); });
  headers.emplace_back(std::string(name), std::move(value));
}

bool has_header(const platform::HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == lower(name); });
}

// Header names become lower case so that the page can look them up in one spelling. Repeated ones
// are joined in order: "Vary: a" and "vary: b" give "vary" the text "a, b".
Json response_json(const platform::HttpResponse& response) {
  Json headers = Json::object();
  for (const auto& [name, value] : response.headers) {
    auto key = lower(name);
    if (headers.contains(key)) {
      headers[key] = headers[key].get<std::string>() + ", " + value;
    } else {
      headers[key] = value;
    }
  }
  return Json{{"status", response.status},
              {"ok", response.status >= 200 && response.status < 300},
              {"headers", std::move(headers)},
              {"body", response.body}};
}

}  // namespace

void register_http_plugin(bridge::Dispatcher& dispatcher, platform::HttpClient* client, HttpScope scope) {
  dispatcher.add_async_plugin_command(
      "http", "fetch", [client, scope = std::move(scope)](const bridge::Args& args, bridge::Respond respond) {
        auto url = args.required<std::string>("url");
        auto method = args.optional<std::string>("method").value_or("GET");
        auto headers = decode_headers(args);
        if (lower(method) != "get") {
          respond(bridge::Reply::failure("The http plug-in only makes GET requests, not " + method));
          return;
        }
        // From here on the request uses the normalised address that check returns, not the page's
        // text.
        auto vetted = scope.check(url);
        if (!vetted) {
          respond(bridge::Reply::failure(vetted.error()));
          return;
        }
        if (!client) {
          respond(bridge::Reply::failure("The http plug-in has no network client in this build"));
          return;
        }
        // Accept is a default that the page may override, whereas the two cache headers below
        // replace whatever the page sent.
        if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/json");
        // No cache on our side; ask intermediaries for a fresh copy too.
        set_header(headers, "Cache-Control", "no-cache");
        set_header(headers, "Pragma", "no-cache");

        // The callback holds its own copy of scope, so it does not depend on the handler's
        // captures and applies the same rule to each target it is given.
        platform::HttpRequest request{std::move(vetted).value(), std::move(headers), kHttpFetchTimeout,
                                      [scope](std::string_view target) { return scope.check(target); }, kHttpBodyLimit};
        auto deadline = std::chrono::steady_clock::now() + kHttpFetchTimeout;
        // Copied before the request is moved away, since the timeout message still needs the
        // address.
        auto url_text = request.url;
        client->fetch(std::move(request), [respond, url = std::move(url_text), deadline](platform::HttpResult result) {
          if (!result) {
            respond(bridge::Reply::failure(result.error()));
            return;
          }
          auto reply = response_json(*result);
          // The limit covers the whole answer, building it included, not only the transfer.
          if (std::chrono::steady_clock::now() > deadline) {
            respond(bridge::Reply::failure("The request to " + url + " timed out after " +
                                           std::to_string(kHttpFetchTimeout.count()) + " ms"));
            return;
          }
          respond(bridge::Reply::success(std::move(reply)));
        });
      });
}

}  // namespace hushwave::network
