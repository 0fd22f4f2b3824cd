/*
 * Checks that files packed with Brotli into one block of bytes come back whole, with the right
 * content type, for a request path. The fixture compresses each file, appends it to the block and
 * records its place in an index; serve_asset then looks the path up and unpacks it. Unknown paths
 * and damaged data must give an empty result.
 */
#include "bridge/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

using namespace hushwave::bridge;

namespace {

// A two-file bundle built the way the embed step builds it.
struct Fixture {
  std::vector<std::uint8_t> blob;
  std::vector<EmbeddedAsset> index;

  void add(std::string_view path, const std::string& content) {
    // size goes in as the buffer's capacity and comes out as the packed length.
    std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
    std::vector<std::uint8_t> packed(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                      reinterpret_cast<const std::uint8_t*>(content.data()), &size, packed.data()));
    // The offset is the block's length before this file is appended, so the index entry has to be
    // made first.
    index.push_back({path, blob.size(), size, content.size()});
    blob.insert(blob.end(), packed.begin(), packed.begin() + static_cast<long>(size));
  }
  // Holds a raw pointer into blob, which a later add may reallocate, so take a fresh bundle after
  // adding.
  AssetBundle bundle() const { return {index, blob.data()}; }
};

std::string text(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

}  // namespace

TEST(Assets, ServesDecompressedFilesWithTheirTypes) {
  Fixture f;
  f.add("index.html", "<!doctype html><div id=app></div>");
  f.add("worklets/bitcrusher-processor.js", "registerProcessor('x', class {})");
  f.add("assets/empty.css", "");
  auto index = serve_asset(f.bundle(), "/");
  ASSERT_TRUE(index);
  EXPECT_EQ(text(index->body), "<!doctype html><div id=app></div>");
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  auto worklet = serve_asset(f.bundle(), "/worklets/bitcrusher-processor.js?v=1#x");
  ASSERT_TRUE(worklet);
  EXPECT_EQ(worklet->content_type, "text/javascript; charset=utf-8");
  auto empty = serve_asset(f.bundle(), "/assets/empty.css");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->body.empty());
}

TEST(Assets, UnknownAndTraversalPathsAreNotFound) {
  Fixture f;
  f.add("index.html", "x");
  for (const char* path : {"/missing.js", "/../index.html", "/./index.html", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_FALSE(serve_asset(f.bundle(), path)) << path;
  }
}

TEST(Assets, CorruptDataIsNotServed) {
  Fixture f;
  f.add("a.js", "some script text");
  f.blob[0] ^= 0xff;
  f.index[0].size += 1;
  EXPECT_FALSE(serve_asset(f.bundle(), "/a.js"));
}

TEST(Assets, ContentTypes) {
  EXPECT_EQ(content_type_for("a/b.WASM"), "application/wasm");
  EXPECT_EQ(content_type_for("sounds/chime.wav"), "audio/wav");
  EXPECT_EQ(content_type_for("x.json"), "application/json");
  EXPECT_EQ(content_type_for("noext"), "application/octet-stream");
  // The dot belongs to the directory, so it does not count as an extension.
  EXPECT_EQ(content_type_for("dir.v1/file"), "application/octet-stream");
}
