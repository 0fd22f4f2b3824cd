// `hushwave cover` as a user runs it: refusals with a text and a non-zero exit, and real renders
// through the page's chain whose files decode to the cover's length and pitch. Runs without a
// graphical session too: the command starts its own virtual display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tests/integration/subprocess.h"
#include "tests/mp3_decode.h"

namespace fs = std::filesystem;

namespace {

constexpr double kCoverRate = 0.825;  // the "lofi-cover" preset's slowdown of 35

using Sound = hushwave::testing::DecodedSound;

// Low byte first, as RIFF fields require, whatever the byte order of the machine.
void put16(std::ofstream& out, std::uint16_t v) { out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); }
void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit stereo WAV of a 440 Hz sine at half scale.
void write_tone_wav(const fs::path& path, long rate, double seconds) {
  // 44100 Hz for 4 s gives 176400 frames; at 4 bytes a frame (two 16-bit channels) the data chunk
  // is 705600 bytes.
  const auto frames = static_cast<std::uint32_t>(seconds * static_cast<double>(rate));
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  // The RIFF size leaves out its own 8-byte chunk header, so it is the other 36 header bytes plus
  // the data.
  put32(out, 36 + frames * 4);
  out << "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 2);
  put32(out, static_cast<std::uint32_t>(rate));
  put32(out, static_cast<std::uint32_t>(rate) * 4);
  put16(out, 4);
  put16(out, 16);
  out << "data";
  put32(out, frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The product is a double from its first factor on, so dividing by the integer rate loses
    // nothing.
    const auto s = static_cast<std::int16_t>(16383 * std::sin(2 * std::numbers::pi * 440 * i / rate));
    put16(out, static_cast<std::uint16_t>(s));
    put16(out, static_cast<std::uint16_t>(s));
  }
}

// Expects the plain 44-byte header, with the data chunk right after a 16-byte format chunk, since
// the fields are read at fixed offsets. A short file or one without the RIFF mark gives a Sound
// with no samples.
Sound read_wav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  Sound sound;
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF") return sound;
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(b[at] | b[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
  sound.channels = static_cast<int>(u16(22));
  sound.rate = static_cast<long>(u32(24));
  const std::uint32_t size = u32(40);
  // Stops at the declared size or the end of the file, whichever comes first, and never reads half
  // a sample.
  for (std::size_t i = 44; i + 1 < 44 + static_cast<std::size_t>(size) && i + 1 < b.size(); i += 2)
    sound.samples.push_back(static_cast<std::int16_t>(u16(i)) / 32768.0f);
  return sound;
}

Sound decode_mp3(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return hushwave::testing::decode_mp3({std::istreambuf_iterator<char>(in), {}});
}

// The strongest frequency of channel 0 between 250 and 600 Hz over its middle second (Goertzel,
// 1 Hz steps): robust to the chain's crackle, hiss and reverb.
double strongest_hz(const Sound& sound) {
  // Needs at least one second of sound: with less, this unsigned subtraction would wrap. A 4 s
  // tone slowed to about 4.85 s is read from about 1.92 s.
  const std::size_t start = sound.frames() / 2 - static_cast<std::size_t>(sound.rate / 2);
  // Below any real power, so the first candidate is always taken; pure silence therefore reports
  // 250 Hz.
  double best = 0, best_power = -1;
  for (double hz = 250; hz <= 600; hz += 1) {
    const double w = 2 * std::numbers::pi * hz / static_cast<double>(sound.rate);
    double s1 = 0, s2 = 0;
    // Exactly one second of frames, so each whole-number frequency completes whole cycles in the
    // window and neighbours 1 Hz apart stay distinct.
    for (long i = 0; i < sound.rate; ++i) {
      const double x = sound.samples[(start + static_cast<std::size_t>(i)) * static_cast<std::size_t>(sound.channels)];
      const double s = x + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    // Squared magnitude from the last two filter states; the phase of the tone does not matter.
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    if (power > best_power) {
      best_power = power;
      best = hz;
    }
  }
  return best;
}

struct CoverRun {
  int status;
  std::string output;  // standard output and error together
};

// The program is passed as $0 and the words as "$@", so paths with spaces need no quoting. The
// exec makes the shell's exit status the command's own.
CoverRun cover(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" cover \"$@\" 2>&1", HUSHWAVE_EXE};
  argv.insert(argv.end(), words.begin(), words.end());
  int status = 0;
  std::string output = hushwave::testing::run(argv, &status);
  return {status, output};
}

class CoverCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("hushwave-cover-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run left behind; an output file still there would make the
    // command refuse.
    fs::remove_all(dir);
    fs::create_directories(dir);
    input = dir / "tone.wav";
    write_tone_wav(input, 44100, 4.0);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, input;
};

}  // namespace

TEST_F(CoverCli, RefusesWithATextAndANonZeroExit) {
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // command runs.
  std::ofstream(dir / "taken.mp3") << "mine";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string text;
  };
  // Status 2 is for a wrong call, 1 for a cover that could not be made. Texts are matched as
  // substrings, so the paths and reasons around them may vary.
  const Case cases[] = {
      {{(dir / "missing.wav").string(), (dir / "out.mp3").string()},
       1,
       "hushwave cover: cannot read " + (dir / "missing.wav").string() + ": No such file or directory"},
      {{input.string(), (dir / "no" / "out.mp3").string()}, 1, "hushwave cover: cannot write "},
      {{input.string(), (dir / "taken.mp3").string()}, 1, "exists already; choose a new file"},
      {{input.string()}, 2, "usage: hushwave cover IN OUT"},
      {{input.string(), (dir / "out.mp3").string(), "--preset", "no-such-preset"},
       1,
       "hushwave cover: Unknown preset: no-such-preset"},
  };
  for (const auto& c : cases) {
    const CoverRun run = cover(c.words);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
  }
  std::string kept;
  std::getline(std::ifstream(dir / "taken.mp3"), kept);
  EXPECT_EQ(kept, "mine");
  EXPECT_FALSE(fs::exists(dir / "out.mp3"));
}

TEST_F(CoverCli, ClassicMp3IsSlowerAndLowerTimeStretchWavIsSlowerAtThePitch) {
  const CoverRun classic = cover({input.string(), (dir / "classic.mp3").string()});
  ASSERT_EQ(classic.status, 0) << classic.output;
  EXPECT_NE(classic.output.find("Encoding"), std::string::npos) << classic.output;
  const Sound mp3 = decode_mp3(dir / "classic.mp3");
  ASSERT_GT(mp3.rate, 0);
  // Lengths are counted at the rate of the decoded file, so the test does not fix an output rate.
  const double in_frames = 4.0 * static_cast<double>(mp3.rate);
  // The slack is one MP3 frame of 1152 samples plus 10 ms. At 44100 Hz, 213819 frames are
  // expected, give or take 1593.
  EXPECT_NEAR(static_cast<double>(mp3.frames()), std::ceil(in_frames / kCoverRate), 1152 + mp3.rate * 0.01);
  // Classic style lowers the pitch along with the speed: 440 Hz becomes 363 Hz, within about 7 Hz,
  // which an unshifted tone cannot meet.
  EXPECT_NEAR(strongest_hz(mp3), 440 * kCoverRate, 440 * kCoverRate * 0.02);

  const CoverRun stretched = cover({input.string(), (dir / "stretched.wav").string(), "--style", "time-stretch"});
  ASSERT_EQ(stretched.status, 0) << stretched.output;
  const Sound wav = read_wav(dir / "stretched.wav");
  // Stops here on an unreadable file, before the channel count and rate are used to step through
  // samples.
  ASSERT_EQ(wav.channels, 2);
  EXPECT_NEAR(static_cast<double>(wav.frames()), std::ceil(4.0 * static_cast<double>(wav.rate) / kCoverRate),
              wav.rate * 0.01);
  EXPECT_NEAR(strongest_hz(wav), 440, 440 * 0.02);
}
