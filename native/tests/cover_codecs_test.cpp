// The cover builder's MP3 encoder and time-stretch on the real libraries: an encoded tone decodes
// (libmpg123) to the same length and pitch; a stretch keeps the pitch and scales the length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cover/mp3_encoder.h"
#include "cover/time_stretch.h"
#include "tests/cover_tone.h"
#include "tests/mp3_decode.h"

using hushwave::cover::encode_mp3;
using hushwave::cover::stretch_stereo;
using hushwave::cover::stretched_frames;
using hushwave::testing::decode_mp3;
using hushwave::testing::pcm16;
using hushwave::testing::pitch_of;
using hushwave::testing::tone;

// Covers stereo and mono at three sample rates. The size check allows a tenth of a second of sound
// either way: two seconds at 24000 bytes each should give 48000 bytes, give or take 2400.
TEST(CoverMp3, ATuneDecodesToTheSameLengthRateChannelsAndPitch) {
  struct Case {
    long rate;
    int channels;
    double seconds;
  };
  for (const Case c : {Case{44100, 2, 2.0}, Case{48000, 1, 1.5}, Case{32000, 2, 1.0}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    const auto input = tone(440, c.rate, c.channels, c.seconds);
    auto mp3 = encode_mp3(pcm16(input), c.channels, c.rate, nullptr);
    ASSERT_TRUE(mp3) << mp3.error();
    // 192 kbit/s CBR: the size follows from the duration.
    EXPECT_NEAR(static_cast<double>(mp3->size()), 192000 / 8 * c.seconds, 192000 / 8 * 0.1);
    const auto decoded = decode_mp3(*mp3);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.rate, c.rate);
    EXPECT_EQ(decoded.channels, c.channels);
    // Samples are interleaved, so lengths are compared per channel. The decoded length may differ
    // from the input by at most one MP3 frame.
    const long in_frames = static_cast<long>(input.size()) / c.channels;
    const long out_frames = static_cast<long>(decoded.samples.size()) / c.channels;
    EXPECT_LE(std::labs(out_frames - in_frames), static_cast<long>(hushwave::cover::kMp3FrameSamples));
    EXPECT_NEAR(pitch_of(decoded.samples, c.channels, c.rate), 440.0, 440.0 * 0.01);
  }
}

TEST(CoverMp3, ReportsEveryTenthFrameAndTheLast) {
  const auto input = tone(440, 44100, 2, 2.0);  // 88200 frames: 77 MP3 frames of 1152
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  auto mp3 = encode_mp3(pcm16(input), 2, 44100,
                        [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
  ASSERT_TRUE(mp3) << mp3.error();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
  // Gives 10, 20 and so on to 70; the final 77 is added apart because it is not a multiple of ten.
  for (std::uint64_t done = 10; done < 77; done += 10) expected.emplace_back(done, 77);
  expected.emplace_back(77, 77);
  EXPECT_EQ(reports, expected);
}

// Three seconds are 132300 frames, so tempo 0.5 gives 264600 and tempo 1.25 gives 105840. A part
// frame rounds up.
TEST(CoverStretch, KeepsThePitchAndScalesTheLengthByOneOverTempo) {
  for (const double tempo : {0.7, 0.5, 1.25}) {
    SCOPED_TRACE(testing::Message() << "tempo " << tempo);
    const long rate = 44100;
    const auto input = tone(440, rate, 2, 3.0);
    // These keep only the latest report, so the checks at the end show that progress finishes at
    // the full count.
    std::uint64_t last_done = 0, last_total = 0;
    auto out = stretch_stereo(input, rate, tempo, [&](std::uint64_t done, std::uint64_t total) {
      last_done = done;
      last_total = total;
    });
    ASSERT_TRUE(out) << out.error();
    const std::size_t frames = input.size() / 2;
    EXPECT_EQ(out->size() / 2, stretched_frames(frames, tempo));
    EXPECT_EQ(out->size() / 2, static_cast<std::size_t>(std::ceil(static_cast<double>(frames) / tempo)));
    EXPECT_NEAR(pitch_of(*out, 2, rate), 440.0, 440.0 * 0.01);
    // The sound is there, not a padded silence.
    float peak = 0;
    // Only the middle half is searched, so sound found just at the edges would not pass. Output
    // filled up with zeros could have the right length and still fail here.
    for (std::size_t i = out->size() / 4; i < out->size() * 3 / 4; ++i) peak = std::max(peak, std::abs((*out)[i]));
    EXPECT_GT(peak, 0.3f);
    // Progress is counted in blocks of input, not of the stretched output, and a last part block
    // counts as one.
    const std::uint64_t blocks = (frames + hushwave::cover::kStretchBlockFrames - 1) / 4096;
    EXPECT_EQ(last_done, blocks);
    EXPECT_EQ(last_total, blocks);
  }
}
