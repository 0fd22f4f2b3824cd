/*
 * Finds an embedded asset for a request path, unpacks it and pairs the bytes with a content type.
 * serve_asset reduces the path to a bundle name, scans the index for it, then hands the matching
 * slice of the blob to brotli_decompress and the name to content_type_for. A failed lookup or
 * failed decompression both end in nullopt.
 */
#include "bridge/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace hushwave::bridge {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".flac", "audio/flac"},
      {".m4a", "audio/mp4"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto dot = path.rfind('.');
  // A slash after the last dot means the dot sits in a folder name: "v1.2/readme" has no extension
  // and gets the fallback type.
  if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    auto ext = path.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
      // The four-iterator form also compares lengths, so ".js" never matches ".json". Only the
      // path's side is lowercased, so table entries must be lowercase.
      if (std::equal(ext.begin(), ext.end(), suffix.begin(), suffix.end(),
                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                           std::size_t expected_size) {
  std::vector<std::uint8_t> out(expected_size);
  std::size_t decoded = expected_size;
  auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded, out.data());
  // `decoded` goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // shorter than the index promised is refused too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != expected_size) return std::nullopt;
  return out;
}

std::optional<ServedAsset> serve_asset(const AssetBundle& bundle, std::string_view request_path,
                                       std::string_view entry) {
  auto path = request_path.substr(0, request_path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Replacing the path itself, not just the lookup key, lets "/" take its content type from the
  // entry's name.
  if (path.empty()) path = entry;
  // Lookup is by exact name in the table, so "../" can never reach outside the embedded files.
  auto it = std::find_if(bundle.index.begin(), bundle.index.end(), [&](const auto& a) { return a.path == path; });
  if (it == bundle.index.end()) return std::nullopt;
  auto body = brotli_decompress({bundle.blob + it->offset, it->compressed_size}, it->size);
  if (!body) return std::nullopt;
  return ServedAsset{std::move(*body), std::string(content_type_for(path))};
}

}  // namespace hushwave::bridge
