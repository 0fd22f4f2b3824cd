// A large answer in parts: each part a slice, fetched in any order, the answer gone once every
// part was fetched or once its page stopped fetching.
#include "bridge/answer_parts.h"

#include <gtest/gtest.h>

using hushwave::bridge::AnswerParts;

namespace {

const AnswerParts::Clock::time_point t0{};

// The pattern repeats after 251 bytes, so a slice taken from the wrong offset shows up in the
// comparison unless the shift is a multiple of 251.
AnswerParts::Bytes counting(std::size_t size) {
  AnswerParts::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

}  // namespace

TEST(AnswerParts, HandsOutSlicesInAnyOrderUntilEachWasFetched) {
  AnswerParts answers;
  // Ten bytes over the threshold make a fifth, short part: parts 0 to 3 are full and part 4 holds
  // 10 bytes.
  const auto bytes = counting(AnswerParts::kFromBytes + 10);
  const auto held = answers.hold(bytes, t0);
  EXPECT_EQ(held.bytes, bytes.size());
  EXPECT_EQ(held.parts, 5u);
  AnswerParts::Bytes joined(bytes.size());
  // Part 1 is fetched twice before the rest. If calls were counted instead of distinct parts, the
  // answer would be gone after five calls and the sixth, for part 2, would fail.
  for (const char* index : {"4", "1", "1", "0", "3", "2"}) {
    auto part = answers.part(held.name, index, t0);
    ASSERT_TRUE(part) << index << ": " << part.error();
    const std::size_t from = std::stoul(index) * AnswerParts::kPartBytes;
    std::copy(part->begin(), part->end(), joined.begin() + static_cast<std::ptrdiff_t>(from));
    EXPECT_EQ(part->size(), index == std::string("4") ? 10 : AnswerParts::kPartBytes);
  }
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(answers.held_bytes(), 0u);
  EXPECT_EQ(answers.part(held.name, "0", t0).error(), "No answer is called \"" + held.name + "\".");
}

TEST(AnswerParts, RefusesPartsItDoesNotHaveAndDropsAnAbandonedAnswer) {
  AnswerParts answers;
  const auto held = answers.hold(counting(AnswerParts::kFromBytes), t0);
  // This answer has parts 0 to 3, so "4" is the first index past the end; the others are not plain
  // numbers.
  for (const char* index : {"4", "-1", "", "1x"}) {
    EXPECT_EQ(answers.part(held.name, index, t0).error(),
              "The answer \"" + held.name + "\" has no part \"" + index + "\".");
  }
  const auto at = [](int seconds) { return t0 + std::chrono::seconds(seconds); };
  ASSERT_TRUE(answers.part(held.name, "0", at(100)));
  const auto next = answers.hold(counting(AnswerParts::kFromBytes), at(150));
  EXPECT_TRUE(answers.part(held.name, "1", at(150))) << "fetched 50 s before: kept";
  ASSERT_TRUE(answers.part(next.name, "1", at(200)));
  // Holding a new answer is what clears out old ones. At this moment `held` was last fetched kKeep
  // plus one second ago and goes, while `next`, fetched 50 seconds later, stays.
  answers.hold(counting(1), at(150) + AnswerParts::kKeep + std::chrono::seconds(1));
  EXPECT_FALSE(answers.part(held.name, "2", at(280))) << "not fetched for over two minutes: dropped";
  EXPECT_TRUE(answers.part(next.name, "0", t0)) << "the later answer stays";
}
