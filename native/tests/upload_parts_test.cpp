// A large body in parts: joined in index order however they arrive, refused when incomplete or
// too large, and dropped once its page stops sending.
#include "bridge/upload_parts.h"

#include <gtest/gtest.h>

#include <string>

using hushwave::bridge::UploadParts;

namespace {

UploadParts::Bytes bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string text(const UploadParts::Bytes& body) { return {body.begin(), body.end()}; }
// A fixed start time. The tests hand the time to add themselves, so expiry is checked without
// sleeping.
const UploadParts::Clock::time_point t0{};

}  // namespace

TEST(UploadParts, JoinsPartsInIndexOrderAndForgetsTheUpload) {
  UploadParts parts(100);
  // The parts arrive as 2, 0, 1, so joining in order of arrival would give "efabcd" and fail
  // below.
  ASSERT_TRUE(parts.add("u", "2", bytes("ef"), t0));
  ASSERT_TRUE(parts.add("u", "0", bytes("ab"), t0));
  ASSERT_TRUE(parts.add("u", "1", bytes("xx"), t0));
  ASSERT_TRUE(parts.add("u", "1", bytes("cd"), t0)) << "a part sent again replaces the first";
  // Six and not eight: the replaced "xx" must be taken off the count when "cd" comes in.
  EXPECT_EQ(parts.held_bytes(), 6u);
  auto joined = parts.take("u", "3");
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(text(*joined), "abcdef");
  EXPECT_EQ(parts.held_bytes(), 0u);
  // A successful take also removes the upload, so its name is unknown afterwards.
  EXPECT_EQ(parts.take("u", "3").error(), "No upload is called \"u\".");
}

TEST(UploadParts, RefusesWhatItCannotJoinOrHold) {
  UploadParts parts(10);
  struct Case {
    std::string name, index;
    std::size_t size;
    std::string error;
  };
  // The valid indexes are 0 to 4095, and the whole text must be a number, which rules out "1x".
  // The last row is one byte over the cap of 10.
  for (const auto& c : {
           Case{"", "0", 1, "An upload needs a name of 1 to 64 characters."},
           Case{std::string(65, 'n'), "0", 1, "An upload needs a name of 1 to 64 characters."},
           Case{"u", "-1", 1, "An upload's part index is not a number below 4096: \"-1\""},
           Case{"u", "4096", 1, "An upload's part index is not a number below 4096: \"4096\""},
           Case{"u", "1x", 1, "An upload's part index is not a number below 4096: \"1x\""},
           Case{"u", "0", 11, "The upload is larger than the host takes."},
       }) {
    EXPECT_EQ(parts.add(c.name, c.index, UploadParts::Bytes(c.size), t0).error(), c.error) << c.name << '/' << c.index;
  }
  EXPECT_EQ(parts.held_bytes(), 0u);

  // Past the cap over all uploads, the upload that overflows is dropped, the others stay.
  ASSERT_TRUE(parts.add("a", "0", UploadParts::Bytes(6), t0));
  // 6 bytes held plus 5 new ones make 11, over the cap of 10, so "b" goes and the 6 bytes of "a"
  // remain.
  EXPECT_FALSE(parts.add("b", "0", UploadParts::Bytes(5), t0));
  EXPECT_EQ(parts.held_bytes(), 6u);
  EXPECT_TRUE(parts.take("a", "1"));

  // Parts 0 and 2 are there but a count of 3 also needs part 1.
  ASSERT_TRUE(parts.add("gap", "0", bytes("a"), t0));
  ASSERT_TRUE(parts.add("gap", "2", bytes("c"), t0));
  EXPECT_EQ(parts.take("gap", "3").error(), "The upload \"gap\" is missing parts.");
  EXPECT_EQ(parts.held_bytes(), 0u) << "a failed upload is not kept";
  // The opposite mismatch: two parts are held but the count says one. It is refused with the same
  // text, not cut down to the first part.
  ASSERT_TRUE(parts.add("extra", "0", bytes("a"), t0));
  ASSERT_TRUE(parts.add("extra", "1", bytes("b"), t0));
  EXPECT_EQ(parts.take("extra", "1").error(), "The upload \"extra\" is missing parts.");
  // No upload "x" was ever added, yet the error is about the count, so the count is checked before
  // the name is looked up.
  EXPECT_EQ(parts.take("x", "many").error(), "An upload's part count is not a number below 4096: \"many\"");
}

TEST(UploadParts, DropsAnUploadNoPartReachedForTwoMinutes) {
  UploadParts parts(100);
  ASSERT_TRUE(parts.add("old", "0", bytes("a"), t0));
  ASSERT_TRUE(parts.add("live", "0", bytes("b"), t0 + std::chrono::seconds(100)));
  // With a kKeep of two minutes this add comes at 121 s: "old" has been idle for 121 s and is
  // dropped, while "live" got a part at 100 s and stays. take is given no time, so the add has to
  // do the dropping.
  ASSERT_TRUE(parts.add("live", "1", bytes("c"), t0 + UploadParts::kKeep + std::chrono::seconds(1)));
  EXPECT_EQ(parts.take("old", "1").error(), "No upload is called \"old\".");
  auto live = parts.take("live", "2");
  ASSERT_TRUE(live);
  EXPECT_EQ(text(*live), "bc");
}
