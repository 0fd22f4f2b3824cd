/*
 * Decorates a page service: calls pass straight to the inner one, and the load notice also
 * triggers the script. The page pointer from attach is kept for that, so a load seen before any
 * page is attached runs nothing and leaves the script for a later load.
 */
#pragma once

#include <string>

#include "platform/page_service.h"

namespace hushwave::app {

// The page service with one script run in the page the first time it has loaded.
class ScriptOnLoad final : public platform::PageService {
 public:
  ScriptOnLoad(platform::PageService& inner, std::string script) : inner_(inner), script_(std::move(script)) {}

  void attach(platform::PageScripts* page) override {
    page_ = page;
    inner_.attach(page);
  }
  void set_page_loaded(bool loaded) override {
    // The inner service learns of the load before the script can send it messages.
    inner_.set_page_loaded(loaded);
    if (!loaded || ran_ || !page_) return;
    ran_ = true;
    page_->run_script(script_);
  }
  void message(std::string_view json_text, std::function<void(bool ok, std::string text)> answer) override {
    inner_.message(json_text, std::move(answer));
  }
  std::optional<platform::PageFile> file(std::string_view path) const override { return inner_.file(path); }
  std::size_t body_read_limit(std::string_view path) const override { return inner_.body_read_limit(path); }
  void request(platform::PageRequest request, std::function<void(platform::PageResponse)> respond) override {
    inner_.request(std::move(request), std::move(respond));
  }

 private:
  // Not owned; must outlive this object.
  platform::PageService& inner_;
  std::string script_;
  platform::PageScripts* page_ = nullptr;
  bool ran_ = false;
};

}  // namespace hushwave::app
