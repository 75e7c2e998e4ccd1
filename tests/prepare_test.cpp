// Recordings of many formats, made here with libsndfile, through the
// preparation of one recording: what comes out is measured as a signal
// (frequency, level, silence, length), with the expected values derived
// here.

#include "tamberlo/prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "fixtures.h"
#include "prepare_signals.h"
#include "prepare_sound.h"
#include "sound_file.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prepare {
namespace {

using namespace signals;
using testing::Bytes;
using testing::CaseLabel;
using testing::MessageOf;
using testing::TempDir;

struct KindCase {
  const char* label;
  const char* name;
  int format;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class InputKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(InputKindTest, BecomesAPlainEightBitMonoWavAtTheRate) {
  TempDir dir;
  const auto input = dir / GetParam().name;
  WriteSound(input, GetParam().format, 44100, 2, 0.5, Sine(440, 0.5));
  FolderReport report = PrepareToFolder(std::vector{input}, dir / "out", Make([&](Options& o) { o.rate = 11025; }));
  ASSERT_EQ(report.failures, 0u) << report.recordings[0].error;
  const Bytes wav = testing::ReadFile(dir / "out" / (input.stem().string() + ".wav"));
  EXPECT_EQ(PlainWavProblems(wav, wav.size()), std::vector<std::string>{});
  EXPECT_EQ(wav[24] | wav[25] << 8, 11025);  // samples per second
  EXPECT_NEAR(static_cast<double>(wav.size() - 44), 0.5 * 11025, 2);
  EXPECT_EQ(report.recordings[0].prepared.source.channels, 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, InputKindTest,
                         ::testing::Values(KindCase{"wav_16_bit_stereo", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           KindCase{"wav_24_bit", "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                                           KindCase{"wav_float", "c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                           KindCase{"wav_extensible", "d.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
                                           KindCase{"aiff", "e.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                           KindCase{"flac", "f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                           KindCase{"ogg_vorbis", "g.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}),
                         CaseLabel());

TEST(Prepare, WavWithAChunkBeforeItsSamplesIsRead) {
  // 16-bit mono at 8000 Hz, a LIST chunk between "fmt " and "data".
  Bytes wav = {'R', 'I', 'F', 'F', 0,   0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
               16,  0,   0,   0,   1,   0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,
               2,   0,   16,  0,   'L', 'I', 'S', 'T', 4,    0,    0,   0,   'a',  'b',  'c', 'd'};
  const std::size_t frames = 800;
  for (char c : std::string("data")) wav.push_back(static_cast<std::uint8_t>(c));
  for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>((frames * 2) >> (8 * i)));
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(16384 * std::sin(2 * std::numbers::pi * 500 * i / 8000.0));
    wav.push_back(static_cast<std::uint8_t>(v & 0xFF));
    wav.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  const auto size = static_cast<std::uint32_t>(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  const Prepared out = PrepareBytes(wav, "list.wav", Make([&](Options& o) {
                                      o.rate = 8000;
                                      o.fadeMs = 0;
                                    }));
  ASSERT_EQ(out.samples.size(), frames);
  // Half scale: 64 steps around 128, about -6 dB.
  EXPECT_NEAR(RmsDb(Middle(Levels(out.samples))), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
}

TEST(Prepare, SineKeepsItsFrequencyAndLevel) {
  TempDir dir;
  WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, Sine(1000, 0.5));
  const Prepared out = PrepareFile(dir / "tone.wav", Make([&](Options& o) { o.rate = 8000; }));
  const std::vector<double> middle = Middle(Levels(out.samples));
  EXPECT_NEAR(Frequency(middle, 8000), 1000, 5);
  EXPECT_NEAR(RmsDb(middle), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
}

TEST(Prepare, ToneAboveTheNewNyquistFrequencyIsRemoved) {
  TempDir dir;
  WriteSound(dir / "high.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1.0, Sine(6000, 0.8));
  const Prepared out = PrepareFile(dir / "high.wav", Make([&](Options& o) { o.rate = 8000; }));
  for (std::uint8_t s : out.samples) ASSERT_NEAR(s, 128, 1);
}

TEST(Prepare, LoudnessBringsRecordingsTwelveDecibelsApartToTheTarget) {
  TempDir dir;
  // A 1 kHz sine of peak amplitude A measures 20 log10(A) - 3.01 LUFS, so
  // the target of -20 LUFS is a peak amplitude of 10^(-16.99 / 20).
  const double target = -20;
  const double expectedRmsDb = target + 3.01 - 3.01;  // RMS of a sine is 3.01 dB below its peak
  for (double amplitude : {0.5, 0.5 / 3.98}) {
    WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 2.0, Sine(1000, amplitude));
    const Prepared out = PrepareFile(dir / "x.wav", Make([&](Options& o) {
                                       o.rate = 8000;
                                       o.loudnessLufs = target;
                                     }));
    EXPECT_NEAR(RmsDb(Middle(Levels(out.samples))), expectedRmsDb, 0.5) << amplitude;
    EXPECT_NEAR(out.loudnessAfterLufs, target, 0.5) << amplitude;
  }
}

TEST(Prepare, PeakCeilingHoldsAfterLoudness) {
  TempDir dir;
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 2.0, Sine(1000, 0.1));
  // -3 LUFS asks for a peak of about 0 dBFS; the ceiling is -6 dBFS.
  const Prepared out = PrepareFile(dir / "x.wav", Make([&](Options& o) {
                                     o.rate = 8000;
                                     o.loudnessLufs = -3;
                                     o.peakDbfs = -6;
                                   }));
  for (double v : Levels(out.samples)) ASSERT_LE(std::fabs(v), std::pow(10, -6 / 20.0) + 1.0 / 128);
}

TEST(Prepare, TrimKeepsTheToneAndDropsTheSilence) {
  TempDir dir;
  // 0.5 s of silence, 0.3 s of tone, 0.5 s of silence.
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 1.3,
             [](double t) { return t >= 0.5 && t < 0.8 ? Sine(700, 0.5)(t) : 0.0; });
  const Prepared out = PrepareFile(dir / "x.wav", Make([&](Options& o) {
                                     o.rate = 8000;
                                     o.trimDbfs = -45;
                                   }));
  // The tone plus the 10 ms margin on either side, within 10 ms.
  EXPECT_NEAR(out.samples.size() / 8000.0, 0.3 + 2 * kTrimMarginMs / 1000, 0.010);
  EXPECT_NEAR(Frequency(Middle(Levels(out.samples)), 8000), 700, 5);
}

TEST(Prepare, FadesStartAndEndAtTheZeroLevel) {
  TempDir dir;
  // A 1 kHz cosine, at its crest on every eighth sample (the middle one too).
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.5,
             [](double t) { return 0.7 * std::cos(2 * std::numbers::pi * 1000 * t); });
  const Prepared out = PrepareFile(dir / "x.wav", Make([&](Options& o) { o.rate = 8000; }));
  ASSERT_GT(out.samples.size(), 100u);
  EXPECT_EQ(out.samples.front(), 128);
  EXPECT_EQ(out.samples.back(), 128);
  EXPECT_GT(out.samples[out.samples.size() / 2], 200);  // the level itself is kept
}

// A recording of nothing but zero samples comes out as the zero level, and
// is named for it: it would play as silence on the device.
TEST(Prepare, DigitalSilenceStaysExactlyTheZeroLevelAndIsNamed) {
  TempDir dir;
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5, [](double) { return 0.0; });
  testing::WriteFile(dir / "device.wav", testing::Wav(Bytes(4000, 128)));
  for (const char* name : {"x.wav", "device.wav"}) {
    for (bool dither : {false, true}) {
      const Prepared out = PrepareFile(dir / name, Make([&](Options& o) {
                                         o.rate = 8000;
                                         o.dither = dither;
                                       }));
      ASSERT_FALSE(out.samples.empty());
      for (std::uint8_t s : out.samples) ASSERT_EQ(s, 128) << name << " dither " << dither;
      EXPECT_EQ(out.warnings, std::vector<std::string>{"Recording \"" + (dir / name).string() +
                                                       "\" comes out as pure silence: every sample it gives is "
                                                       "exactly the zero level"});
    }
  }
}

// Digital silence before and between two tones stays exactly the zero
// level whatever the stages do around it: the high-pass's tail after a low
// tone and the resampler's ringing are no sound of the recording's, and
// dither never reaches it.
struct PauseCase {
  const char* label;
  std::function<void(Options&)> set;
};
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.label; }

class DigitalSilenceTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(DigitalSilenceTest, BetweenTwoTonesStaysTheZeroLevel) {
  TempDir dir;
  // 0.2 s of zeros, 0.3 s of 100 Hz, 0.5 s of zeros, 0.3 s of 440 Hz, at 44.1 kHz.
  const double rate = 44100;
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1.3, [](double t) {
    return t < 0.2 ? 0.0 : t < 0.5 ? Sine(100, 0.5)(t) : t < 1.0 ? 0.0 : Sine(440, 0.5)(t);
  });
  const Options options = Make(GetParam().set);
  const Prepared out = PrepareFile(dir / "x.wav", options);
  // Trimming takes from the start only (the second tone runs to the end).
  const auto whole = static_cast<std::size_t>(1.3 * options.rate);
  ASSERT_LE(out.samples.size(), whole);
  const std::size_t cut = whole - out.samples.size();
  // The output samples whose instants lie on the zeros: from the first
  // zero to the last, 1 / 44100 s before the tone.
  const auto expectSilent = [&](double from, double to) {
    const auto first = static_cast<std::size_t>(std::ceil(from * options.rate));
    const auto last = static_cast<std::size_t>(std::floor((to - 1 / rate) * options.rate));
    for (std::size_t i = std::max(first, cut); i <= last; ++i) {
      ASSERT_EQ(out.samples.at(i - cut), 128) << "at " << i - cut << " of " << out.samples.size();
    }
  };
  expectSilent(0, 0.2);
  expectSilent(0.5, 1.0);
  // The tones themselves are kept.
  const auto pause = static_cast<std::ptrdiff_t>(0.5 * options.rate - static_cast<double>(cut));
  EXPECT_GT(PeakOf(std::vector<std::uint8_t>(out.samples.begin(), out.samples.begin() + pause)), 30);
  EXPECT_GT(PeakOf(std::vector<std::uint8_t>(out.samples.end() - pause / 2, out.samples.end())), 30);
}

INSTANTIATE_TEST_SUITE_P(Stages, DigitalSilenceTest,
                         ::testing::Values(PauseCase{"plain", [](Options&) {}},
                                           PauseCase{"dither", [](Options& o) { o.dither = true; }},
                                           PauseCase{"dither_after_loudness",
                                                     [](Options& o) {
                                                       o.dither = true;
                                                       o.loudnessLufs = -16;
                                                     }},
                                           PauseCase{"dither_after_the_limiter",
                                                     [](Options& o) {
                                                       o.dither = true;
                                                       o.loudnessLufs = -6;
                                                       o.peakDbfs = -6;
                                                     }},
                                           PauseCase{"dither_after_trimming",
                                                     [](Options& o) {
                                                       o.dither = true;
                                                       o.trimDbfs = -45;
                                                     }},
                                           PauseCase{"dither_after_trimming_at_minus_20",
                                                     [](Options& o) {
                                                       o.dither = true;
                                                       o.trimDbfs = -20;
                                                     }},
                                           PauseCase{"dither_at_3000_hz",
                                                     [](Options& o) {
                                                       o.dither = true;
                                                       o.rate = 3000;
                                                     }},
                                           PauseCase{"dither_at_48000_hz",
                                                     [](Options& o) {
                                                       o.dither = true;
                                                       o.rate = 48000;
                                                     }}),
                         CaseLabel());

TEST(Prepare, DitherIsRepeatable) {
  TempDir dir;
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3, Sine(300, 0.01));
  const Options options = Make([](Options& o) {
    o.rate = 8000;
    o.dither = true;
  });
  EXPECT_EQ(PrepareFile(dir / "x.wav", options).samples, PrepareFile(dir / "x.wav", options).samples);
}

TEST(Prepare, StopsARecordingLongerThanOneMayHold) {
  TempDir dir;
  // 270 s at 8000 Hz is 2,160,000 samples, past the 2,097,108 one recording holds.
  WriteSound(dir / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 270, [](double) { return 0.1; });
  const std::string message = MessageOf([&] { PrepareFile(dir / "long.flac", Options()); });
  EXPECT_NE(message.find("passes the 2097108 samples one recording may hold"), std::string::npos) << message;
}

TEST(CheckOptions, RefusesEverySettingOutsideItsRangeNaNIncluded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::function<void(Options&)> breakages[] = {
      [&](Options& o) { o.loudnessLufs = nan; }, [&](Options& o) { o.peakDbfs = nan; },
      [&](Options& o) { o.fadeMs = nan; },       [&](Options& o) { o.trimDbfs = nan; },
      [&](Options& o) { o.trimDbfs = 0; },       [&](Options& o) { o.loudnessLufs = 1; },
      [&](Options& o) { o.fadeMs = -1; },        [&](Options& o) { o.rate = 999; },
      [&](Options& o) { o.rate = 192001; },      [&](Options& o) { o.peakDbfs = 0.5; },
  };
  EXPECT_NO_THROW(CheckOptions(Options()));
  for (std::size_t i = 0; i < std::size(breakages); ++i) {
    EXPECT_THROW(CheckOptions(Make(breakages[i])), ERangeError) << "breakage " << i;
  }
  // Every preparation checks first.
  EXPECT_THROW(PrepareBytes(Bytes{}, "x", Make(breakages[0])), ERangeError);
}

// The loudness the device plays, measured here at 48 kHz where its filters
// are defined: a 200 Hz tone (below every Nyquist frequency tested) whose
// level at 48 kHz gives the reference.
class LoudnessAtEveryRateTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(LoudnessAtEveryRateTest, BringsTheToneToTheTarget) {
  TempDir dir;
  const double amplitude = 0.1;
  WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 2.0, Sine(200, amplitude));
  const Prepared reference = PrepareFile(dir / "tone.wav", Make([](Options& o) { o.rate = 48000; }));
  const double target = -20;
  // The level moves by the difference between target and measure.
  const double expectedRmsDb = 20 * std::log10(amplitude / std::sqrt(2.0)) + target - reference.loudnessBeforeLufs;
  const Prepared out = PrepareFile(dir / "tone.wav", Make([&](Options& o) {
                                     o.rate = GetParam();
                                     o.loudnessLufs = target;
                                   }));
  EXPECT_NEAR(RmsDb(Middle(Levels(out.samples))), expectedRmsDb, 0.5);
  EXPECT_TRUE(std::isfinite(out.loudnessBeforeLufs));
  EXPECT_NEAR(out.loudnessAfterLufs, target, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Rates, LoudnessAtEveryRateTest, ::testing::Values(1000u, 3300u, 8000u, 48000u));

TEST(Prepare, LoudnessReachesItsTargetOnAPromptShorterThanOneBlock) {
  TempDir dir;
  WriteSound(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 2.0, Sine(1000, 0.1));
  WriteSound(dir / "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 0.3, Sine(1000, 0.1));
  const Options options = Make([](Options& o) {
    o.rate = 8000;
    o.fadeMs = 0;
    o.loudnessLufs = -20;
  });
  const Prepared reference = PrepareFile(dir / "long.wav", options);
  const Prepared out = PrepareFile(dir / "short.wav", options);
  ASSERT_EQ(out.samples.size(), 2400u);
  EXPECT_NEAR(RmsDb(Levels(out.samples)), RmsDb(Middle(Levels(reference.samples))), 0.5);
}

TEST(Prepare, WarnsWhenTheResultIsPureSilence) {
  TempDir dir;
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 1.0, Sine(500, 0.5));
  const Prepared quiet = PrepareFile(dir / "x.wav", Make([](Options& o) { o.loudnessLufs = -70; }));
  for (std::uint8_t s : quiet.samples) ASSERT_EQ(s, 128);
  ASSERT_EQ(quiet.warnings.size(), 1u);
  EXPECT_EQ(quiet.warnings[0].rfind("Recording \"" + (dir / "x.wav").string() +
                                        "\" comes out as pure silence: at "
                                        "the loudness of -70.0 LUFS its peak of ",
                                    0),
            0u)
      << quiet.warnings[0];
  EXPECT_TRUE(PrepareFile(dir / "x.wav", Make([](Options& o) { o.loudnessLufs = -20; })).warnings.empty());
}

// Damage is refused, naming the file and where it is.
struct DamageCase {
  const char* label;
  std::function<void(const std::filesystem::path&)> write;
  std::string message;  // after "Recording "<file>" "
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class DamagedRecordingTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedRecordingTest, IsRefused) {
  TempDir dir;
  GetParam().write(dir / "x.wav");
  const std::string message = MessageOf([&] { PrepareFile(dir / "x.wav", Options()); });
  EXPECT_EQ(message, "Recording \"" + (dir / "x.wav").string() + "\" " + GetParam().message);
}

Bytes CutWav() {
  // 200 bytes promised, 60 samples of 2 bytes there.
  Bytes wav = testing::Wav16(std::vector<double>(60, 0.25), 8000);
  wav[40] = 200;
  return wav;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedRecordingTest,
    ::testing::Values(
        DamageCase{"not_a_number_in_a_float_wav",
                   [](const std::filesystem::path& path) {
                     WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, 1.0, [](double t) {
                       return t >= 0.25 && t < 0.25 + 1.0 / 8000 ? std::numeric_limits<double>::quiet_NaN() : 0.1;
                     });
                   },
                   "is damaged: its sample at frame 2000 (0.250 s) is not a number"},
        DamageCase{"infinity_in_a_float_wav",
                   [](const std::filesystem::path& path) {
                     WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, 1.0,
                                [](double t) { return t >= 0.5 ? std::numeric_limits<double>::infinity() : 0.1; });
                   },
                   "is damaged: its sample at frame 4000 (0.500 s) is infinite"},
        DamageCase{"data_chunk_longer_than_the_file",
                   [](const std::filesystem::path& path) { testing::WriteFile(path, CutWav()); },
                   "is cut short: its data chunk says 200 bytes, but 120 follow it, so 80 bytes are missing"}),
    CaseLabel());

TEST(Prepare, NamesASampleRateNoSoundFileHas) {
  TempDir dir;
  Bytes wav = testing::Wav16(std::vector<double>(100, 0.25), 8000);
  // 4,000,000,000 Hz: EE 6B 28 00 little-endian.
  wav[24] = 0x00, wav[25] = 0x28, wav[26] = 0x6B, wav[27] = 0xEE;
  testing::WriteFile(dir / "fast.wav", wav);
  EXPECT_EQ(
      MessageOf([&] { PrepareFile(dir / "fast.wav", Options()); }),
      "Cannot read recording \"" + (dir / "fast.wav").string() + "\": its header names a sample rate of 4000000000 Hz");
}

TEST(Prepare, CallsANistSphereFileNotAWav) {
  TempDir dir;
  WriteSound(dir / "sphere.wav", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 8000, 1, 0.2, Sine(300, 0.5));
  EXPECT_EQ(ReadFormat(dir / "sphere.wav").container, "NIST SPHERE");
  EXPECT_EQ(ReadFormat(dir / "sphere.wav").encoding, "16-bit");
}

// A stereo recording whose channels cancel when mixed (one polarity
// swapped): the mix is silence, each channel a 1 kHz tone at half scale.
std::vector<Signal> CancellingPair() {
  return {Sine(1000, 0.5), [](double t) { return -Sine(1000, 0.5)(t); }};
}

TEST(PrepareChannels, ChannelsThatCancelInTheMixAreNamedWithTheirOwnPeak) {
  TempDir dir;
  WriteChannels(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 0.5, CancellingPair());
  const Prepared mixed = PrepareFile(dir / "x.wav", Options());
  EXPECT_EQ(PeakOf(mixed.samples), 0);
  EXPECT_NEAR(mixed.peakBeforeDbfs, 20 * std::log10(0.5), 0.1);
  ASSERT_EQ(mixed.warnings.size(), 2u);
  EXPECT_EQ(mixed.warnings[0].rfind("Recording \"" + (dir / "x.wav").string() +
                                        "\": its channels cancel when mixed to mono (the mix peaks at -inf dBFS, "
                                        "its loudest channel at -6.0 dBFS)",
                                    0),
            0u)
      << mixed.warnings[0];
  // What comes out is pure silence, as every such recording is told.
  EXPECT_EQ(mixed.warnings[1], "Recording \"" + (dir / "x.wav").string() +
                                   "\" comes out as pure silence: every sample it gives is exactly the zero level");
  // One channel alone is the tone, without a word.
  const Prepared left = PrepareFile(dir / "x.wav", Make([](Options& o) { o.channel = 1; }));
  EXPECT_EQ(left.warnings, std::vector<std::string>{});
  EXPECT_NEAR(RmsDb(Middle(Levels(left.samples))), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
}

TEST(PrepareChannels, ChannelsThatMerelyDifferAreMixedWithoutAWord) {
  TempDir dir;
  // One channel silent: the mix is 6 dB below the other, no cancellation.
  WriteChannels(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 0.5,
                {Sine(500, 0.5), [](double) { return 0.0; }});
  const Prepared out = PrepareFile(dir / "x.wav", Options());
  EXPECT_EQ(out.warnings, std::vector<std::string>{});
  EXPECT_NEAR(RmsDb(Middle(Levels(out.samples))), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.5);
}

struct ChannelCase {
  const char* label;
  const char* text;  // as --channel takes it
  double hertz;      // of the channel it names
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.label; }

class ChannelChoiceTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelChoiceTest, TakesThatChannelAlone) {
  TempDir dir;
  // Three channels of their own frequencies and levels.
  WriteChannels(dir / "x.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1.0,
                {Sine(300, 0.5), Sine(700, 0.25), Sine(1100, 0.125)});
  const Prepared out =
      PrepareFile(dir / "x.flac", Make([](Options& o) { o.channel = ChannelFromText(GetParam().text); }));
  const std::vector<double> middle = Middle(Levels(out.samples));
  EXPECT_NEAR(Frequency(middle, kDefaultPreparedRate), GetParam().hertz, 5);
  const double amplitude = GetParam().hertz == 300 ? 0.5 : GetParam().hertz == 700 ? 0.25 : 0.125;
  EXPECT_NEAR(RmsDb(middle), 20 * std::log10(amplitude / std::sqrt(2.0)), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelChoiceTest,
                         ::testing::Values(ChannelCase{"left_is_the_first", "left", 300},
                                           ChannelCase{"right_is_the_second", "right", 700},
                                           ChannelCase{"number_1", "1", 300}, ChannelCase{"number_3", "3", 1100}),
                         CaseLabel());

// A recording of many channels is read a few frames at a time (40
// channels: 1638 frames, less than a block): its channel is what a mono
// recording of the same sound gives, byte for byte, and so is its damage's
// place.
TEST(PrepareChannels, ManyChannelsAreReadAsFewAsOne) {
  TempDir dir;
  std::vector<Signal> channels(40, [](double) { return 0.25; });
  // Sample 2401 of the first channel is damaged, in the second block read.
  channels[0] = [](double t) {
    return std::fabs(t * 8000 - 2401) < 0.5 ? std::numeric_limits<double>::quiet_NaN() : Sine(500, 0.5)(t);
  };
  channels[1] = Sine(500, 0.5);
  WriteChannels(dir / "many.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2.0, channels);
  WriteSound(dir / "one.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, 2.0, Sine(500, 0.5));
  EXPECT_EQ(PrepareFile(dir / "many.wav", Make([](Options& o) { o.channel = 2; })).samples,
            PrepareFile(dir / "one.wav", Options()).samples);
  EXPECT_EQ(MessageOf([&] { PrepareFile(dir / "many.wav", Options()); }),
            "Recording \"" + (dir / "many.wav").string() +
                "\" is damaged: its sample at frame 2401 (0.300 s) is not a number");
}

TEST(PrepareChannels, AChannelTheRecordingLacksIsRefusedNamingIt) {
  TempDir dir;
  WriteChannels(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 0.1, CancellingPair());
  WriteSound(dir / "mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1, Sine(300, 0.5));
  EXPECT_EQ(MessageOf([&] { PrepareFile(dir / "x.wav", Make([](Options& o) { o.channel = 3; })); }),
            "Recording \"" + (dir / "x.wav").string() + "\" has 2 channels: there is no channel 3 to take");
  EXPECT_EQ(MessageOf([&] { PrepareFile(dir / "mono.wav", Make([](Options& o) { o.channel = 2; })); }),
            "Recording \"" + (dir / "mono.wav").string() + "\" has 1 channel: there is no channel 2 to take");
}

TEST(PrepareChannels, ChannelTextIsLeftRightOrANumberFromOne) {
  EXPECT_EQ(ChannelFromText("left"), 1);
  EXPECT_EQ(ChannelFromText("right"), 2);
  EXPECT_EQ(ChannelFromText("17"), 17);
  EXPECT_EQ(ChannelFromText("1024"), 1024);
  // Written as every number is written: a sign, leading zeros and blanks around it.
  EXPECT_EQ(ChannelFromText(" +002 "), 2);
  for (const char* wrong : {"0", "-1", "1025", "", "centre", "Left", "2x", "0x2", "1.5", "2e0", "99999999999"}) {
    EXPECT_THROW(ChannelFromText(wrong), ERangeError) << wrong;
  }
  EXPECT_THROW(CheckOptions(Make([](Options& o) { o.channel = 0; })), ERangeError);
}

// An entry that comes out empty is named, with the true reason.
struct EmptyCase {
  const char* label;
  std::function<void(const std::filesystem::path&)> write;
  std::function<void(Options&)> set;
  std::string warning;  // after "Recording "<file>" "
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.label; }

class EmptyResultTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyResultTest, IsNamedWithItsReason) {
  TempDir dir;
  GetParam().write(dir / "x.wav");
  const Prepared out = PrepareFile(dir / "x.wav", Make(GetParam().set));
  EXPECT_EQ(out.samples.size(), 0u);
  EXPECT_EQ(out.warnings,
            std::vector<std::string>{"Recording \"" + (dir / "x.wav").string() + "\" " + GetParam().warning});
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) { testing::WriteFile(path, bytes); }

const std::string kBelowTrim = "lies wholly below the trim level of -45.0 dBFS: nothing of it is left";
const std::string kTooShort =
    "is too short for the rate: 1 sample at 44100 Hz gives none at 8000 Hz, so its entry is "
    "empty";

INSTANTIATE_TEST_SUITE_P(
    Empty, EmptyResultTest,
    ::testing::Values(
        EmptyCase{"header_without_samples", [](const auto& path) { WriteBytes(path, testing::Wav16({}, 44100)); },
                  [](Options&) {}, "holds no samples: its entry is empty"},
        // An empty recording with its metadata after it, not samples.
        EmptyCase{"empty_data_chunk_then_a_list_chunk",
                  [](const auto& path) {
                    Bytes wav = testing::Wav16({}, 8000);
                    wav.insert(wav.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
                    WriteBytes(path, wav);
                  },
                  [](Options&) {}, "holds no samples: its entry is empty"},
        EmptyCase{"one_sample_at_44100_hz", [](const auto& path) { WriteBytes(path, testing::Wav16({0.5}, 44100)); },
                  [](Options&) {}, kTooShort},
        // Not "below the trim level": nothing was there to trim.
        EmptyCase{"one_sample_trimmed", [](const auto& path) { WriteBytes(path, testing::Wav16({0.5}, 44100)); },
                  [](Options& o) { o.trimDbfs = -45; }, kTooShort},
        // -50 dBFS, 5 dB below the level.
        EmptyCase{"quiet_tone_trimmed",
                  [](const auto& path) {
                    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.5, Sine(400, 0.00316));
                  },
                  [](Options& o) { o.trimDbfs = -45; }, kBelowTrim},
        EmptyCase{"digital_silence_trimmed",
                  [](const auto& path) {
                    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.5, [](double) { return 0.0; });
                  },
                  [](Options& o) { o.trimDbfs = -45; }, kBelowTrim}),
    CaseLabel());

// A WAV whose header gives no usable length, as a recorder that stopped
// before closing its file or a streaming writer leaves it: its samples
// are read to the end of the file, with a warning, and come out as those
// of the same recording with the right length.
struct LengthlessCase {
  const char* label;
  std::uint32_t dataSize;
  std::uint32_t riffSize;
  std::string warning;  // after "Recording "<file>" "
};
void PrintTo(const LengthlessCase& c, std::ostream* os) { *os << c.label; }

class LengthlessWavTest : public ::testing::TestWithParam<LengthlessCase> {};

void PutSize(Bytes& wav, std::size_t at, std::uint32_t size) {
  for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

TEST_P(LengthlessWavTest, IsReadToTheEndOfTheFile) {
  TempDir dir;
  std::vector<double> levels(4000);
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = 0.5 * std::sin(2 * std::numbers::pi * 500 * i / 8000.0);
  const Bytes whole = testing::Wav16(levels, 8000);
  Bytes lengthless = whole;
  PutSize(lengthless, 40, GetParam().dataSize);
  PutSize(lengthless, 4, GetParam().riffSize);
  testing::WriteFile(dir / "x.wav", lengthless);
  const Prepared expected = PrepareBytes(whole, "whole.wav", Options());
  ASSERT_EQ(expected.samples.size(), 4000u);
  const std::string warning = "Recording \"" + (dir / "x.wav").string() + "\" " + GetParam().warning;
  const Prepared fromFile = PrepareFile(dir / "x.wav", Options());
  EXPECT_EQ(fromFile.samples, expected.samples);
  EXPECT_EQ(fromFile.warnings, std::vector<std::string>{warning});
  EXPECT_DOUBLE_EQ(fromFile.source.seconds, 0.5);
  const Prepared fromBytes = PrepareBytes(lengthless, (dir / "x.wav").string(), Options());
  EXPECT_EQ(fromBytes.samples, expected.samples);
  EXPECT_EQ(fromBytes.warnings, std::vector<std::string>{warning});
}

const std::string kSaysZero =
    "says its data chunk holds 0 bytes (as a recorder that stopped before closing the file leaves it): its samples "
    "are read to the end of the file";
const std::string kPlaceholder =
    "gives its data chunk a placeholder size (as a streaming writer leaves it) instead of its length: its samples "
    "are read to the end of the file";

INSTANTIATE_TEST_SUITE_P(Headers, LengthlessWavTest,
                         ::testing::Values(LengthlessCase{"data_size_0", 0, 8036, kSaysZero},
                                           LengthlessCase{"data_and_riff_size_0", 0, 0, kSaysZero},
                                           LengthlessCase{"placeholder_7ffff000", 0x7FFFF000, 0x7FFFF024, kPlaceholder},
                                           LengthlessCase{"placeholder_ffffffff", 0xFFFFFFFF, 0xFFFFFFFF,
                                                          kPlaceholder}),
                         CaseLabel());

TEST(Prepare, FlacWithoutATotalOfSamplesIsDecodedToItsEnd) {
  TempDir dir;
  WriteSound(dir / "x.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1, 0.5, Sine(440, 0.5));
  Bytes flac = testing::ReadFile(dir / "x.flac");
  // "fLaC", a 4-byte block header, then STREAMINFO: the total of samples is
  // its 36 bits after 80 bits of block and frame sizes, 20 of rate, 3 of
  // channels and 5 of bits: the low 4 bits of byte 13 and bytes 14-17.
  const std::size_t info = 8;
  ASSERT_EQ(std::string(flac.begin(), flac.begin() + 4), "fLaC");
  ASSERT_EQ(flac[4] & 0x7F, 0);  // STREAMINFO
  const std::uint64_t total = static_cast<std::uint64_t>(flac[info + 13] & 0x0F) << 32 |
                              static_cast<std::uint64_t>(flac[info + 14]) << 24 | flac[info + 15] << 16 |
                              flac[info + 16] << 8 | flac[info + 17];
  ASSERT_EQ(total, 8000u);
  const Prepared expected = PrepareFile(dir / "x.flac", Options());
  flac[info + 13] &= 0xF0;
  for (std::size_t i = 14; i < 18; ++i) flac[info + i] = 0;
  testing::WriteFile(dir / "piped.flac", flac);
  const Prepared out = PrepareFile(dir / "piped.flac", Options());
  EXPECT_EQ(out.samples, expected.samples);
  EXPECT_DOUBLE_EQ(out.source.seconds, 0.5);
  // Its length is unknown until it is read, not a promise to keep.
  EXPECT_EQ(ReadFormat(dir / "piped.flac").seconds, 0);
  const FolderReport report = PrepareToFolder(std::vector{dir / "piped.flac"}, dir / "out", Options());
  EXPECT_EQ(report.failures, 0u) << report.recordings[0].error;
  EXPECT_TRUE(report.estimate.Fits());
  EXPECT_EQ(report.budget.sampleBytes, 4000u);
}

TEST(Prepare, PeakAloneLimitsWithoutLoudness) {
  TempDir dir;
  // A full-scale 200 Hz square: the resampler's ringing passes full scale.
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.5,
             [](double t) { return std::fmod(t * 200, 1.0) < 0.5 ? 1.0 : -1.0; });
  const Prepared plain = PrepareFile(dir / "x.wav", Options());
  EXPECT_GT(plain.clippedSamples, 100u);
  const Prepared limited = PrepareFile(dir / "x.wav", Make([](Options& o) { o.peakDbfs = -3; }));
  EXPECT_EQ(limited.clippedSamples, 0u);
  // -3 dBFS is 90.6 steps; the rounding adds half of one.
  EXPECT_LE(PeakOf(limited.samples), 91);
  EXPECT_GE(PeakOf(limited.samples), 85);
}

// A steady offset, as cheap USB microphones give: removed before
// trimming, so the tone is found as without it, the output centres on the
// zero level and the fades start from it, not from the offset.
class DcOffsetTest : public ::testing::TestWithParam<double> {};

TEST_P(DcOffsetTest, IsRemovedBeforeTrimming) {
  TempDir dir;
  const double offset = GetParam();
  // 0.5 s of silence, 0.3 s of tone, 0.5 s of silence, all moved by offset.
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 1.3,
             [&](double t) { return offset + (t >= 0.5 && t < 0.8 ? Sine(700, 0.5)(t) : 0.0); });
  const Prepared out = PrepareFile(dir / "x.wav", Make([&](Options& o) { o.trimDbfs = -45; }));
  EXPECT_NEAR(out.samples.size() / 8000.0, 0.3 + 2 * kTrimMarginMs / 1000, 0.010);
  const std::vector<double> levels = Levels(out.samples);
  double sum = 0;
  for (double v : levels) sum += v;
  EXPECT_NEAR(sum / static_cast<double>(levels.size()) * 128, 0, 0.5);  // in steps
  // The margin before and after the tone stays at the zero level, fades included.
  const std::size_t margin = 60;
  ASSERT_GT(out.samples.size(), 2 * margin);
  for (std::size_t i = 0; i < margin; ++i) {
    EXPECT_NEAR(out.samples[i], 128, 1) << "start " << i;
    EXPECT_NEAR(out.samples[out.samples.size() - 1 - i], 128, 1) << "end " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, DcOffsetTest, ::testing::Values(0.0, 0.01, 0.05));

TEST(Prepare, ARecordingInTheDevicesFormatKeepsItsOffsetUnlessTrimmed) {
  TempDir dir;
  // 8-bit mono at 8000 Hz: 0.25 s at 10 steps over the zero level, 0.25 s
  // of a tone around it, 0.25 s at it again.
  Bytes samples;
  for (int i = 0; i < 6000; ++i) {
    const bool tone = i >= 2000 && i < 4000;
    samples.push_back(static_cast<std::uint8_t>(138 + (tone ? std::lround(60 * std::sin(i * 0.5)) : 0)));
  }
  testing::WriteFile(dir / "x.wav", testing::Wav(samples));
  const Prepared kept = PrepareFile(dir / "x.wav", Make([](Options& o) { o.fadeMs = 0; }));
  EXPECT_EQ(kept.samples, samples);
  // 10 steps is -22 dBFS: only without its offset is the silence found.
  const Prepared trimmed = PrepareFile(dir / "x.wav", Make([](Options& o) { o.trimDbfs = -30; }));
  EXPECT_NEAR(trimmed.samples.size() / 8000.0, 0.25 + 2 * kTrimMarginMs / 1000, 0.010);
}

// Handed to a sink as they are made (as a folder's files are written), the
// samples are those a preparation keeps, told by their count first, and
// none is kept: past 64 Ki samples, in more than one piece.
TEST(Prepare, ASinkIsGivenTheSamplesAPreparationKeeps) {
  TempDir dir;
  WriteSound(dir / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 10.0, Sine(440, 0.5));
  const Options options = Make([](Options& o) { o.loudnessLufs = -16; });
  const Prepared kept = PrepareFile(dir / "x.wav", options);
  std::uint64_t told = 0;
  Bytes given;
  std::size_t pieces = 0;
  const Prepared sunk = PrepareFile(dir / "x.wav", options,
                                    SampleSink{[&](std::uint64_t count) { told = count; },
                                               [&](std::span<const std::uint8_t> samples) {
                                                 given.insert(given.end(), samples.begin(), samples.end());
                                                 ++pieces;
                                               }});
  ASSERT_EQ(kept.samples.size(), 80000u);
  EXPECT_EQ(told, 80000u);
  EXPECT_EQ(given, kept.samples);
  EXPECT_GT(pieces, 1u);
  EXPECT_TRUE(sunk.samples.empty());
  EXPECT_EQ(sunk.loudnessAfterLufs, kept.loudnessAfterLufs);
  EXPECT_EQ(sunk.peakAfterDbfs, kept.peakAfterDbfs);
}

// A long recording is not held in memory between the stages but decoded
// again for each: what comes out is the same, byte for byte and figure for
// figure, as when it is held. Each row prepares recordings of many kinds
// both ways, held as a whole and decoded again with 1000 samples held.
struct HeldCase {
  const char* label;
  std::function<void(Options&)> set;
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.label; }

class HeldOrDecodedAgainTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldOrDecodedAgainTest, GivesTheSameBytes) {
  TempDir dir;
  // Sound after digital silence, with pauses; an offset; two channels that
  // cancel; a quiet tone; a prompt shorter than a loudness block; the
  // device's own format; a FLAC.
  WriteSound(dir / "paused.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.5, [](double t) {
    return t < 0.2   ? 0.0
           : t < 1.0 ? Sine(150, 0.6)(t)
           : t < 1.4 ? 0.0
                     : Sine(700, 0.9)(t) * (0.5 + 0.5 * Sine(3, 1)(t));
  });
  WriteSound(dir / "offset.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, 1.5,
             [](double t) { return 0.05 + (t > 0.3 && t < 1.2 ? Sine(440, 0.3)(t) : 0.0); });
  WriteChannels(dir / "cancel.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 1.0, CancellingPair());
  WriteSound(dir / "quiet.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, 1.2, Sine(300, 0.004));
  WriteSound(dir / "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3, Sine(1000, 0.7));
  Bytes device;
  for (int i = 0; i < 9000; ++i) device.push_back(static_cast<std::uint8_t>(128 + std::lround(50 * std::sin(i * 0.3))));
  testing::WriteFile(dir / "device.wav", testing::Wav(device));
  const Options options = Make(GetParam().set);
  for (const char* name : {"paused.wav", "offset.wav", "cancel.wav", "quiet.flac", "short.wav", "device.wav"}) {
    const Prepared held = PrepareSound(OpenSoundFile(dir / name), options);
    const Prepared again = PrepareSound(OpenSoundFile(dir / name), options, 1000);
    EXPECT_EQ(again.samples, held.samples) << name;
    EXPECT_EQ(again.clippedSamples, held.clippedSamples) << name;
    EXPECT_EQ(again.peakBeforeDbfs, held.peakBeforeDbfs) << name;
    EXPECT_EQ(again.peakAfterDbfs, held.peakAfterDbfs) << name;
    // The same number, or both -inf for silence.
    EXPECT_EQ(again.loudnessBeforeLufs, held.loudnessBeforeLufs) << name;
    EXPECT_EQ(again.loudnessAfterLufs, held.loudnessAfterLufs) << name;
    EXPECT_EQ(again.warnings, held.warnings) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Options, HeldOrDecodedAgainTest,
                         ::testing::Values(HeldCase{"plain", [](Options&) {}},
                                           HeldCase{"loudness_at_3000_hz",
                                                    [](Options& o) {
                                                      o.rate = 3000;
                                                      o.loudnessLufs = -16;
                                                    }},
                                           HeldCase{"trim_loudness_and_dither",
                                                    [](Options& o) {
                                                      o.trimDbfs = -40;
                                                      o.loudnessLufs = -12;
                                                      o.dither = true;
                                                    }},
                                           HeldCase{"limited_hard",
                                                    [](Options& o) {
                                                      o.loudnessLufs = -3;
                                                      o.peakDbfs = -6;
                                                    }},
                                           HeldCase{"peak_alone_without_fades",
                                                    [](Options& o) {
                                                      o.peakDbfs = -2;
                                                      o.fadeMs = 0;
                                                    }},
                                           HeldCase{"trimmed_at_48000_hz_with_long_fades",
                                                    [](Options& o) {
                                                      o.rate = 48000;
                                                      o.trimDbfs = -30;
                                                      o.fadeMs = 300;
                                                    }},
                                           HeldCase{"one_channel", [](Options& o) { o.channel = 1; }}),
                         CaseLabel());

}  // namespace
}  // namespace tamberlo::prepare
