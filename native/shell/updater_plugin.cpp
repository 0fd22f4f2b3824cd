/*
 * Checks for, downloads and installs updates on the page's behalf. One shared Updater serves the
 * four commands: it fetches the release manifest, compares versions, fetches the archive, verifies
 * its signature and keeps it in memory until an install takes it. Work is chained through
 * callbacks, and a failure at one step ends the chain with its reason. A download must have
 * succeeded before an install can, and the combined command runs the two in that order.
 */
#include "shell/updater_plugin.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "network/url.h"
#include "shell/minisign.h"
#include "shell/release_manifest.h"
#include "shell/update_archive_rules.h"
#include "shell/update_support.h"

namespace hushwave::shell {
namespace {

constexpr std::chrono::milliseconds kManifestTimeout{30'000};
constexpr std::chrono::milliseconds kDownloadTimeout{30 * 60'000};

// Text that does not parse and a scheme other than https both give nullopt, so callers have one
// case to handle.
std::optional<network::Url> https_url(std::string_view text) {
  auto url = network::parse_url(text);
  if (!url || url->scheme != "https") return std::nullopt;
  return url;
}

// An archive whose signature has been verified, with the version it was offered as.
struct Downloaded {
  std::string version;
  std::string archive;
};

// The HTTP callbacks hold a shared_ptr to the Updater, so it stays alive while a request is
// pending. It must therefore be owned by a shared_ptr before a fetch starts. The client and the
// installer are plain pointers that it does not own, and either may be null.
class Updater : public std::enable_shared_from_this<Updater> {
 public:
  Updater(platform::HttpClient* http, platform::TreeInstaller* installer, UpdaterSettings settings)
      : http_(http), installer_(installer), settings_(std::move(settings)) {}

  using OfferDone = std::function<void(Result<ReleaseOffer>)>;
  using Done = std::function<void(Status)>;

  // Why this installation cannot update itself, if it cannot.
  Status usable() const {
    // The mode comes first so that the user reads the plainest reason. An empty endpoint is
    // already answered as "off", so the HTTPS check further down concerns an address that is
    // present but unusable.
    auto mode = update_mode(settings_.endpoint, settings_.public_key, settings_.tree);
    if (mode == "package-manager") return fail("Updates come from your package manager.");
    if (mode == "off") return fail("Updates are off in this build.");
    if (!http_ || !installer_) return fail("The updater has no network client in this build");
    if (!endpoint_) return fail("The update address is not an HTTPS address: " + settings_.endpoint);
    return {};
  }

  void fetch_offer(OfferDone done) {
    // After this check `http_` and `endpoint_` are known to be set, which the dereferences below
    // rely on.
    if (auto ok = usable(); !ok) return done(Failure{ok.error()});
    platform::HttpRequest request{endpoint_->serialize(),
                                  {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}},
                                  kManifestTimeout,
                                  same_host(),
                                  kReleaseManifestLimit};
    http_->fetch(std::move(request), [self = shared_from_this(), done = std::move(done)](platform::HttpResult result) {
      if (!result) return done(Failure{"Unable to check for updates: " + result.error()});
      if (result->status != 200) {
        return done(Failure{"The update service answered HTTP " + std::to_string(result->status)});
      }
      auto offer = parse_release_manifest(result->body, release_target());
      if (!offer) return done(offer);
      // The archive's address comes from the response body, so it is held to the same scheme, host
      // and port as the endpoint before it is used. The vetted, serialised form then replaces the
      // manifest's text.
      if (auto vetted = self->same_host()(offer->url); !vetted) {
        return done(Failure{"The release manifest points the update elsewhere: " + vetted.error()});
      } else {
        offer->url = *vetted;
      }
      done(std::move(offer));
    });
  }

  bool is_newer(const ReleaseOffer& offer) const {
    // Versions that cannot be compared count as not newer, and so does an equal one. An offer of
    // 1.2.0 to an installed 1.2.0 or 1.3.0 is therefore turned down.
    auto order = compare_versions(offer.version, settings_.current_version);
    return order && *order > 0;
  }

  void download(bridge::ChannelPtr events, Done done) {
    // Returns before `finish` exists, so a refused second call does not clear the flag that
    // belongs to the running download.
    if (busy_) return done(fail("An update is already being downloaded"));
    busy_ = true;
    // Each way out after this point goes through `finish`; a path that skipped it would leave
    // `busy_` set and block later downloads. The flag is cleared before `done` runs, so `done` may
    // itself start a new download.
    auto finish = [self = shared_from_this(), done = std::move(done)](Status status) {
      self->busy_ = false;
      done(std::move(status));
    };
    // The manifest is fetched afresh instead of reusing what an earlier check found, so the
    // version is compared again here.
    fetch_offer([self = shared_from_this(), events, finish](Result<ReleaseOffer> offer) {
      if (!offer) return finish(Failure{offer.error()});
      if (!self->is_newer(*offer)) {
        return finish(fail("The update service offers version " + offer->version + ", which is not newer than " +
                           self->settings_.current_version));
      }
      self->fetch_archive(std::move(offer).value(), events, finish);
    });
  }

  Status install() {
    if (auto ok = usable(); !ok) return ok;
    if (!downloaded_) return fail("No update has been downloaded to install");
    // The folder that holds the executable is taken as the tree to replace: for "/opt/app/run"
    // that is "/opt/app", with "run" as the program's name.
    std::filesystem::path program(settings_.tree.executable);
    // Empties the slot whether or not the installation succeeds, so a second attempt needs a new
    // download.
    auto archive = std::move(downloaded_);
    auto installed = installer_->replace_tree(program.parent_path().string(), archive->archive,
                                              vet_update_archive_entry, program.filename().string());
    if (!installed) return fail("The update to " + archive->version + " was not installed: " + installed.error());
    return {};
  }

 private:
  platform::UrlVetter same_host() const {
    // Captures a copy of the endpoint, not `this`, so the vetter does not depend on the Updater's
    // lifetime.
    return [endpoint = endpoint_](std::string_view target) -> Result<std::string> {
      auto url = network::parse_url(target);
      if (!url || url->scheme != "https") return fail(std::string(target) + " is not an HTTPS address");
      if (!endpoint || url->host != endpoint->host || url->effective_port() != endpoint->effective_port()) {
        return fail(std::string(target) + " is not on the update service's host");
      }
      return url->serialize();
    };
  }

  void fetch_archive(ReleaseOffer offer, const bridge::ChannelPtr& events, const Done& finish) {
    // Shared by two callbacks: the body's start writes the length, and the completion handler
    // reads it. It stays empty if no length was announced.
    auto announced = std::make_shared<std::optional<std::size_t>>();
    platform::HttpRequest request{offer.url, {}, kDownloadTimeout, same_host(), kUpdateArchiveLimit};
    request.on_body_start = [events, announced](std::optional<std::size_t> length) {
      *announced = length;
      events->send(Json{{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    };
    request.on_body_chunk = [events](std::size_t length) {
      events->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
    };
    http_->fetch(std::move(request), [self = shared_from_this(), offer = std::move(offer), events, announced,
                                      finish](platform::HttpResult result) {
      if (!result) return finish(Failure{"The update download failed: " + result.error()});
      if (result->status != 200) {
        return finish(Failure{"The update download answered HTTP " + std::to_string(result->status)});
      }
      // With 1000 bytes announced and 900 received, the download stops here with a clear message
      // instead of a signature error. Without an announced length the signature check alone
      // decides.
      if (*announced && result->body.size() != **announced) {
        return finish(Failure{"The update download was cut short: " + std::to_string(result->body.size()) + " of " +
                              std::to_string(**announced) + " bytes arrived"});
      }
      auto key = parse_minisign_key_setting(self->settings_.public_key);
      if (!key) return finish(Failure{key.error()});
      // The signature is checked over the same bytes that are stored below, before they are moved,
      // and a failure leaves `downloaded_` untouched.
      if (auto verified = verify_minisign(*key, offer.signature, result->body); !verified) {
        return finish(Failure{"The update was refused: " + verified.error()});
      }
      // Sent after verification, so a page that has seen "Started" and "Progress" gets no
      // "Finished" for a refused archive.
      events->send(Json{{"event", "Finished"}});
      self->downloaded_ = std::make_unique<Downloaded>(Downloaded{offer.version, std::move(result->body)});
      finish({});
    });
  }

  platform::HttpClient* http_;
  platform::TreeInstaller* installer_;
  UpdaterSettings settings_;
  // Initialised from `settings_`, so it must stay declared after it: members are initialised in
  // declaration order.
  std::optional<network::Url> endpoint_ = https_url(settings_.endpoint);
  std::unique_ptr<Downloaded> downloaded_;
  bool busy_ = false;
};

Json offer_json(const ReleaseOffer& offer, const std::string& current) {
  // Absent notes or date become JSON null, so the keys are present in each offer.
  auto text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return Json{
      {"version", offer.version}, {"currentVersion", current}, {"body", text(offer.notes)}, {"date", text(offer.date)}};
}

}  // namespace

void register_updater_plugin(bridge::Dispatcher& dispatcher, platform::HttpClient* http,
                             platform::TreeInstaller* installer, UpdaterSettings settings) {
  auto updater = std::make_shared<Updater>(http, installer, settings);
  auto current = settings.current_version;
  dispatcher.add_async_plugin_command(
      "updater", "check", [updater, current](const bridge::Args&, bridge::Respond respond) {
        updater->fetch_offer([updater, current, respond](Result<ReleaseOffer> offer) {
          if (!offer) return respond(bridge::Reply::failure(offer.error()));
          // Null tells the page that there is nothing newer; a failed check is reported as a
          // failure instead.
          respond(bridge::Reply::success(updater->is_newer(*offer) ? offer_json(*offer, current) : Json(nullptr)));
        });
      });
  auto reply_of = [](const Status& status) {
    return status ? bridge::Reply::success() : bridge::Reply::failure(status.error());
  };
  dispatcher.add_async_plugin_command(
      "updater", "download", [updater, reply_of](const bridge::Args& args, bridge::Respond respond) {
        updater->download(args.channel("onEvent"), [respond, reply_of](Status status) { respond(reply_of(status)); });
      });
  dispatcher.add_plugin_command("updater", "install",
                                [updater, reply_of](const bridge::Args&) { return reply_of(updater->install()); });
  dispatcher.add_async_plugin_command(
      "updater", "download_and_install", [updater, reply_of](const bridge::Args& args, bridge::Respond respond) {
        updater->download(args.channel("onEvent"), [updater, respond, reply_of](Status status) {
          // Installs only after a successful download; otherwise the download's own error is the
          // reply.
          respond(reply_of(status ? updater->install() : status));
        });
      });
}

}  // namespace hushwave::shell
