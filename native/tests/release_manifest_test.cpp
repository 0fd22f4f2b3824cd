/*
 * Checks how an update manifest becomes an offer for one platform, and how versions are ordered.
 * Parsing either gives the version, notes, address and decoded signature of the named platform, or
 * an error that says what stood in the way. The version comparison gives -1, 0 or 1, or nothing
 * when a version does not have three parts.
 */
#include "shell/release_manifest.h"

#include <gtest/gtest.h>

using hushwave::shell::compare_versions;
using hushwave::shell::parse_release_manifest;

TEST(ReleaseManifest, ReadsThisPlatformsEntry) {
  // "c2lnbmF0dXJl" is Base64 for "signature".
  auto offer = parse_release_manifest(R"({"version": "v0.6.0", "notes": "Quieter crackle", "pub_date": "2026-12-01",
      "platforms": {"linux-x86_64": {"url": "https://u.example/a.tar.gz", "signature": "c2lnbmF0dXJl"},
                    "darwin-aarch64": {"url": "https://u.example/b.tar.gz", "signature": "eA=="}}})",
                                      "linux-x86_64");
  ASSERT_TRUE(offer) << offer.error();
  // The leading "v" of the manifest's version is dropped in the offer.
  EXPECT_EQ(offer->version, "0.6.0");
  EXPECT_EQ(offer->notes, "Quieter crackle");
  EXPECT_EQ(offer->url, "https://u.example/a.tar.gz");
  EXPECT_EQ(offer->signature, "signature");
}

TEST(ReleaseManifest, RefusesWhatCannotBeInstalled) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"[1]", "not a JSON object"},
      {R"({"version": "six", "platforms": {}})", "no valid version"},
      {R"({"version": "0.6.0"})", "lists no platforms"},
      {R"({"version": "0.6.0", "platforms": {"windows-x86_64": {"url": "https://u/x", "signature": "eA=="}}})",
       "no update for linux-x86_64"},
      {R"({"version": "0.6.0", "platforms": {"linux-x86_64": {"signature": "eA=="}}})", "no address"},
      {R"({"version": "0.6.0", "platforms": {"linux-x86_64": {"url": "https://u/x"}}})", "no signature"},
      {R"({"version": "0.6.0", "platforms": {"linux-x86_64": {"url": "https://u/x", "signature": "@@"}}})",
       "not Base64"},
  };
  for (const auto& c : cases) {
    auto offer = parse_release_manifest(c.json, "linux-x86_64");
    // Stops here if an offer came back, because error() is only meaningful on a refusal.
    ASSERT_FALSE(offer) << c.json;
    // Only a part of the message is compared, so the wording around it may change.
    EXPECT_NE(offer.error().find(c.error), std::string::npos) << offer.error();
  }
}

TEST(ReleaseManifest, OrdersVersionsNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Parts compare as numbers: 0.10.0 is above 0.9.9 since 10 > 9, though as text it would be
  // below. A beta is below its own release but above any lower one, so 0.6.0-beta lies between
  // 0.5.0 and 0.6.0.
  const Case cases[] = {
      {"0.5.0", "0.5.0", 0},  {"0.10.0", "0.9.9", 1}, {"0.5.1", "0.5.0", 1},       {"1.0.0", "0.99.99", 1},
      {"0.4.9", "0.5.0", -1}, {"v0.6.0", "0.6.0", 0}, {"0.6.0-beta", "0.6.0", -1}, {"0.6.0-beta", "0.5.0", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  EXPECT_EQ(compare_versions("0.5", "0.5.0"), std::nullopt);
  EXPECT_EQ(compare_versions("0.5.0.1", "0.5.0"), std::nullopt);
}
