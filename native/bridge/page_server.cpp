/*
 * Joins one page to the bridge in both directions. Page messages are parsed, dispatched and
 * answered through a callback; channel messages and host events go the other way as JavaScript
 * calls; files, binary routes and byte streams are served by path. The attached page pointer
 * decides whether scripts run, and the loaded state decides whether host events flow or wait. A
 * page has to be attached before it is reported loaded, or the events stay disconnected.
 */
#include "bridge/page_server.h"

#include <iostream>
#include <utility>

#include "bridge/request.h"

namespace hushwave::bridge {

// The `&&` makes the script do nothing while the page has not defined the function. The message is
// pasted in as it is, so it must already be JSON: id 7 with {"a":1} ends in `(7,{"a":1})`.
std::string channel_script(std::uint64_t id, const std::string& message_json) {
  return "window.__hushwaveChannel&&window.__hushwaveChannel(" + std::to_string(id) + "," + message_json + ")";
}

// The name is plain text and gets quoted here; the payload is already JSON text and must not be
// encoded twice.
std::string event_script(const std::string& name, const std::string& payload_json) {
  return "window.__hushwaveEvent&&window.__hushwaveEvent(" + Json(name).dump() + "," + payload_json + ")";
}

PageServer::PageServer(platform::EventLoop& loop, Dispatcher& dispatcher, AssetBundle assets, BinaryRoutes& routes,
                       HostEvents& events, std::shared_ptr<platform::ByteStreams> byte_streams)
    : loop_(loop),
      dispatcher_(dispatcher),
      assets_(assets),
      routes_(routes),
      events_(events),
      byte_channels_(std::move(byte_streams)) {}

// The connected sink captures `this`, so it is removed before the members go away.
PageServer::~PageServer() { events_.disconnect(); }

void PageServer::attach(platform::PageScripts* page) {
  page_ = page;
  if (!page_) {
    events_.disconnect();
    byte_channels_.clear();
  }
}

void PageServer::set_page_loaded(bool loaded) {
  // Channel ids start again with every page; the streams of the last one end with it.
  if (!loaded) byte_channels_.clear();
  if (!loaded || !page_) {
    // Events emitted during a reload wait for the new page rather than reach the old one.
    events_.disconnect();
    return;
  }
  events_.connect([this](const std::string& name, const std::string& payload_json) {
    run_script(event_script(name, payload_json));
  });
}

void PageServer::run_script(const std::string& script) {
  if (page_) page_->run_script(script);
}

// A channel without a byte stream is logged but still made, with a null writer, so its messages
// keep working.
ChannelPtr PageServer::make_channel(std::uint64_t id) {
  auto bytes = byte_channels_.take_writer(id);
  if (!bytes) std::cerr << "[host] channel " << id << " has no byte stream: " << bytes.error() << '\n';
  return std::make_shared<Channel>(
      id, loop_, [this](std::uint64_t channel, const std::string& text) { run_script(channel_script(channel, text)); },
      bytes ? std::move(bytes).value() : nullptr);
}

void PageServer::message(std::string_view json_text, std::function<void(bool ok, std::string text)> answer) {
  auto parsed = parse_request_text(json_text);
  if (!parsed) {
    // Answered later like every reply, so a transport never sees its answer re-entrantly.
    loop_.post([answer = std::move(answer), text = parsed.error()] { answer(false, text); });
    return;
  }
  // The resolver turns a channel id in the arguments into a channel bound to this page. In the
  // answer, invalid UTF-8 is replaced, since a plain dump() would throw on it.
  dispatcher_.dispatch(
      std::move(parsed).value(), [this](std::uint64_t id) { return make_channel(id); },
      [answer = std::move(answer)](Reply reply) {
        if (!reply.ok) {
          answer(false, reply.error);
          return;
        }
        // The page parses the JSON text: one conversion, and any JSON value survives it.
        answer(true, reply.value.dump(-1, ' ', false, Json::error_handler_t::replace));
      });
}

std::optional<platform::PageFile> PageServer::file(std::string_view path) const {
  auto asset = serve_asset(assets_, path);
  if (!asset) return std::nullopt;
  return platform::PageFile{std::move(asset->content_type), std::move(asset->body)};
}

std::size_t PageServer::body_read_limit(std::string_view path) const { return routes_.body_read_limit(path); }

void PageServer::request(platform::PageRequest request, std::function<void(platform::PageResponse)> respond) {
  if (request.path != ByteChannels::kPath) return routes_.serve(std::move(request), std::move(respond));
  // The answer is worked out now, while `request` is still valid, but delivered from the loop. The
  // lambda is mutable so the response can be moved out instead of copied.
  loop_.post([respond = std::move(respond), response = byte_channels_.answer(request)]() mutable {
    respond(std::move(response));
  });
}

}  // namespace hushwave::bridge
