#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/assets.h"
#include "bridge/binary_routes.h"
#include "bridge/byte_channels.h"
#include "bridge/channel.h"
#include "bridge/dispatcher.h"
#include "bridge/host_events.h"
#include "platform/byte_stream.h"
#include "platform/event_loop.h"
#include "platform/page_service.h"

namespace hushwave::bridge {

// The bridge's side of the page: commands through the dispatcher, channels and host events as
// scripts run in the page, front-end files, binary routes and channel byte streams on the app's
// scheme. Without `byte_streams` channels carry messages only.
class PageServer final : public platform::PageService {
 public:
  PageServer(platform::EventLoop& loop, Dispatcher& dispatcher, AssetBundle assets, BinaryRoutes& routes,
             HostEvents& events, std::shared_ptr<platform::ByteStreams> byte_streams = nullptr);
  ~PageServer() override;
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void attach(platform::PageScripts* page) override;
  void set_page_loaded(bool loaded) override;
  void message(std::string_view json_text, std::function<void(bool ok, std::string text)> answer) override;
  std::optional<platform::PageFile> file(std::string_view path) const override;
  std::size_t body_read_limit(std::string_view path) const override;
  void request(platform::PageRequest request, std::function<void(platform::PageResponse)> respond) override;

 private:
  ChannelPtr make_channel(std::uint64_t id);
  void run_script(const std::string& script);

  platform::EventLoop& loop_;
  Dispatcher& dispatcher_;
  AssetBundle assets_;
  BinaryRoutes& routes_;
  HostEvents& events_;
  ByteChannels byte_channels_;
  platform::PageScripts* page_ = nullptr;
};

// The scripts that hand a channel message and a host event to the page's bridge client.
std::string channel_script(std::uint64_t id, const std::string& message_json);
std::string event_script(const std::string& name, const std::string& payload_json);

}  // namespace hushwave::bridge
