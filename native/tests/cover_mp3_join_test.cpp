// A long MP3 is encoded as two halves on two cores and joined. The joined stream must decode
// to the input's exact length with no worse a stretch anywhere than one encoder gives; a join
// whose frame draws on the bit reservoir carries the tail's bytes over; LAME's tag, rewritten
// for its own stream, comes out as LAME wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "cover/mp3_encoder.h"
#include "cover/mp3_frames.h"
#include "cover/mp3_info_tag.h"
#include "cover/mp3_join.h"
#include "tests/cover_tone.h"
#include "tests/mp3_decode.h"

using hushwave::cover::encode_mp3;
using hushwave::cover::encode_mp3_in_one_piece;
using hushwave::cover::join_mp3;
using hushwave::cover::kMp3FrameSamples;
using hushwave::cover::mpeg1_frames;
using hushwave::cover::rewrite_info_tag;
using hushwave::testing::decode_mp3;

namespace {

constexpr long kRate = 44100;

// A chord that swells and fades, clicks that make LAME switch to short blocks, and a little
// noise, different on each side.
std::vector<float> music(double seconds, long rate = kRate, std::size_t channels = 2) {
  const auto frames = static_cast<std::size_t>(seconds * static_cast<double>(rate));
  std::vector<float> out(frames * channels);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(rate);
    const double swell = 0.5 + 0.4 * std::sin(2 * std::numbers::pi * 0.13 * t);
    const bool click = std::fmod(t, 0.37) < 0.002;
    for (std::size_t c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.02;
      const double chord = 0.2 * std::sin(2 * std::numbers::pi * 220 * t) +
                           0.15 * std::sin(2 * std::numbers::pi * 277.2 * t + static_cast<double>(c)) +
                           0.1 * std::sin(2 * std::numbers::pi * 329.6 * t);
      out[channels * i + c] = static_cast<float>(swell * chord + (click ? 0.6 : 0.0) + noise);
    }
  }
  return out;
}

// The largest error energy of any 1152-frame window of the decoded sound against the input.
double worst_window_error(const std::vector<float>& decoded, const std::vector<float>& input) {
  double worst = 0;
  const std::size_t window = 2 * kMp3FrameSamples;
  for (std::size_t from = 0; from + window <= std::min(decoded.size(), input.size()); from += window) {
    double energy = 0;
    for (std::size_t i = from; i < from + window; ++i) energy += std::pow(decoded[i] - input[i], 2);
    worst = std::max(worst, energy);
  }
  return worst;
}

std::vector<std::uint8_t> without_first_frame(const std::vector<std::uint8_t>& mp3) {
  const auto frames = mpeg1_frames(std::span(mp3));
  return {mp3.begin() + static_cast<std::ptrdiff_t>(frames->at(1).offset), mp3.end()};
}

}  // namespace

TEST(CoverMp3Join, TwoHalvesDecodeToTheExactLengthAndAsCleanlyAsOneEncoder) {
  struct Case {
    long rate;
    int channels;
    double seconds;
  };
  for (const Case c : {Case{44100, 2, 40.0}, Case{48000, 1, 30.0}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    const auto input = music(c.seconds, c.rate, static_cast<std::size_t>(c.channels));
    const auto pcm = hushwave::testing::pcm16(input);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    auto halves = encode_mp3(pcm, c.channels, c.rate,
                             [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
    auto whole = encode_mp3_in_one_piece(pcm, c.channels, c.rate, nullptr);
    ASSERT_TRUE(halves) << halves.error();
    ASSERT_TRUE(whole) << whole.error();
    const auto from_halves = decode_mp3(*halves);
    const auto from_whole = decode_mp3(*whole);
    ASSERT_EQ(from_halves.error, "");
    EXPECT_EQ(from_halves.channels, c.channels);
    EXPECT_EQ(from_halves.samples.size(), input.size());
    EXPECT_EQ(from_whole.samples.size(), input.size());
    EXPECT_LT(worst_window_error(from_halves.samples, input), 2 * worst_window_error(from_whole.samples, input));

    // Progress counts both halves, in steps of ten frames, up to the whole once, at the end.
    const std::uint64_t total =
        (input.size() / static_cast<std::size_t>(c.channels) + kMp3FrameSamples - 1) / kMp3FrameSamples;
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
      EXPECT_EQ(reports[i].first % 10, 0u);
      EXPECT_LT(reports[i].first, total);
      if (i > 0) {
        EXPECT_GT(reports[i].first, reports[i - 1].first);
      }
    }
    // Both halves count: the head alone is barely more than half the frames.
    EXPECT_GT(reports[reports.size() - 2].first, total * 3 / 4);
  }
}

TEST(CoverMp3Join, JoinsCarryTheTailsReservoirBytesAndDecodeCleanly) {
  const auto input = music(12.0);
  const auto pcm = hushwave::testing::pcm16(input);
  const std::size_t middle = 230, tail_first = middle - 8;
  const std::vector<std::int16_t> head_pcm(pcm.begin(), pcm.begin() + (middle + 48) * kMp3FrameSamples * 2);
  const std::vector<std::int16_t> tail_pcm(pcm.begin() + tail_first * kMp3FrameSamples * 2, pcm.end());
  auto head = encode_mp3_in_one_piece(head_pcm, 2, kRate, nullptr);
  auto tail_tagged = encode_mp3_in_one_piece(tail_pcm, 2, kRate, nullptr);
  auto whole = encode_mp3_in_one_piece(pcm, 2, kRate, nullptr);
  ASSERT_TRUE(head && tail_tagged && whole);
  const auto tail = without_first_frame(*tail_tagged);
  const auto tail_frames = mpeg1_frames(std::span(tail));
  ASSERT_TRUE(tail_frames);
  const double clean = worst_window_error(decode_mp3(*whole).samples, input);

  int joins = 0, through_reservoir = 0;
  for (std::size_t frame = middle; frame < middle + 40; ++frame) {
    SCOPED_TRACE(testing::Message() << "join at frame " << frame);
    auto joined = join_mp3(*head, tail, tail_first, frame, frame + 1);
    if (!joined) continue;
    ++joins;
    EXPECT_EQ(joined->frame, frame);
    if ((*tail_frames)[frame - tail_first].main_data_begin > 0) ++through_reservoir;
    const auto frames = mpeg1_frames(std::span(joined->bytes));
    ASSERT_TRUE(frames);
    ASSERT_TRUE(rewrite_info_tag(joined->bytes, *frames, input.size() / 2));
    const auto decoded = decode_mp3(joined->bytes);
    EXPECT_EQ(decoded.samples.size(), input.size());
    EXPECT_LT(worst_window_error(decoded.samples, input), 2 * clean);
  }
  EXPECT_GE(joins, 10);
  EXPECT_GE(through_reservoir, 1);
}

TEST(CoverMp3Join, RefusesWhatItCannotJoin) {
  const auto pcm = hushwave::testing::pcm16(music(3.0));
  auto mp3 = encode_mp3_in_one_piece(pcm, 2, kRate, nullptr);
  ASSERT_TRUE(mp3);
  const auto tail = without_first_frame(*mp3);
  EXPECT_FALSE(join_mp3(*mp3, tail, 0, 50, 50)) << "no frame in the range";
  EXPECT_FALSE(join_mp3(*mp3, {0x49, 0x44, 0x33, 0x04}, 0, 10, 60)) << "an ID3 tag is not a frame";
  std::vector<std::uint8_t> cut(mp3->begin(), mp3->end() - 100);
  EXPECT_FALSE(join_mp3(cut, tail, 0, 10, 60)) << "a cut frame";
}

TEST(CoverMp3Join, RewritingLamesTagForItsOwnStreamChangesNothing) {
  for (const double seconds : {1.0, 7.3, 21.0}) {
    SCOPED_TRACE(testing::Message() << seconds << " s");
    const auto input = music(seconds);
    auto mp3 = encode_mp3_in_one_piece(hushwave::testing::pcm16(input), 2, kRate, nullptr);
    ASSERT_TRUE(mp3);
    auto rewritten = *mp3;
    const auto frames = mpeg1_frames(std::span(rewritten));
    ASSERT_TRUE(frames);
    // Spoil every field the rewrite sets.
    auto* tag = rewritten.data() + frames->front().data_offset;
    std::fill_n(tag + 8, 108, 0x5A);      // frames, bytes, seek table
    tag[142] = (tag[142] & 0xF0) | 0x0A;  // the padding, not the delay before it
    tag[143] = 0x5A;
    std::fill_n(tag + 148, 8, 0x5A);  // music length and CRC, the tag's CRC
    ASSERT_TRUE(rewrite_info_tag(rewritten, *frames, input.size() / 2));
    EXPECT_EQ(rewritten, *mp3);
    EXPECT_FALSE(rewrite_info_tag(rewritten, *frames, input.size() / 2 + 5000)) << "more samples than the frames hold";
  }
}
