#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hushwave::bridge {

// One embedded front-end file, Brotli-compressed, as laid out by the build's embed step.
struct EmbeddedAsset {
  std::string_view path;  // "index.html", "assets/index-abc.js", "worklets/x.js"
  std::size_t offset;
  std::size_t compressed_size;
  std::size_t size;
};

struct AssetBundle {
  std::span<const EmbeddedAsset> index;
  const std::uint8_t* blob;
};

struct ServedAsset {
  std::vector<std::uint8_t> body;
  std::string content_type;
};

// "hushwave://app/x/y.js" path part ("/x/y.js", query and fragment dropped) to a served file;
// "/" serves the entry page. nullopt for anything not embedded.
std::optional<ServedAsset> serve_asset(const AssetBundle& bundle, std::string_view request_path,
                                       std::string_view entry = "index.html");

std::string_view content_type_for(std::string_view path);

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                           std::size_t expected_size);

}  // namespace hushwave::bridge
