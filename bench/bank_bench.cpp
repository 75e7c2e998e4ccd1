// How much of a pack is the pack's own work, beside the I/O nothing can
// avoid. Run through tools/bench.sh, which prints the ratios last.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tamberlo/gain.h"
#include "tamberlo/scan.h"
#include "tamberlo/voice_bank.h"
#include "tamberlo/wav_format.h"

namespace fs = std::filesystem;

namespace {

// Shared by the gain and memcpy benchmarks, so their throughputs are measured over the same
// amount.
constexpr std::size_t kGainBytes = 2 * 1024 * 1024;
constexpr int kFixtureRecordings = 256;
// 256 * 16375 is 4,192,000, which leaves 240 bytes; one more byte per recording would need
// 4,192,256.
constexpr std::size_t kFixtureSampleBytes = 16375;  // 256 of them just fit the 4,192,240-byte data area

// The fixed seed gives the same bytes in each run, so results can be compared. Each sample is the
// low 8 bits of one draw.
std::vector<std::uint8_t> VariedSamples(std::size_t n) {
  std::mt19937 random(12345);
  std::vector<std::uint8_t> samples(n);
  for (auto& s : samples) s = static_cast<std::uint8_t>(random());
  return samples;
}

void BM_ApplyGain(benchmark::State& state) {
  // The benchmark's argument is the gain in hundredths: 75 becomes 0.75.
  const float gain = static_cast<float>(state.range(0)) / 100.0f;
  const std::vector<std::uint8_t> source = VariedSamples(kGainBytes);
  std::vector<std::uint8_t> samples = source;
  for (auto _ : state) {
    tamberlo::ApplyGain(samples.data(), static_cast<std::uint32_t>(samples.size()), gain);
    // These two calls make the compiler treat the samples as used, so it cannot drop the work
    // being timed.
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGainBytes));
}
// The arguments become part of the names, such as "BM_ApplyGain/100", which main looks up. A
// changed list here needs the same change there and in BM_ApplyGainDirect.
BENCHMARK(BM_ApplyGain)->Arg(100)->Arg(200)->Arg(75);

// The arithmetic done for every sample, without the table.
void BM_ApplyGainDirect(benchmark::State& state) {
  const float gain = static_cast<float>(state.range(0)) / 100.0f;
  std::vector<std::uint8_t> samples = VariedSamples(kGainBytes);
  for (auto _ : state) {
    for (auto& s : samples) s = tamberlo::GainedSample(s, gain);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGainBytes));
}
BENCHMARK(BM_ApplyGainDirect)->Arg(100)->Arg(200)->Arg(75);

// Copying the same number of bytes is the yardstick for ApplyGain's throughput in main.
void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> source = VariedSamples(kGainBytes);
  std::vector<std::uint8_t> target(kGainBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kGainBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGainBytes));
}
BENCHMARK(BM_Memcpy);

// 500 names as a folder search might return them: numbers out of order,
// some with leading zeros, some sharing a number.
void BM_OrderByRecordingNumber(benchmark::State& state) {
  std::mt19937 random(7);
  tamberlo::RecordingNames names;
  for (int i = 0; i < 500; ++i) {
    // 500 draws from 300 values are sure to repeat some numbers.
    const int number = static_cast<int>(random() % 300);
    std::string name = std::to_string(number);
    // An index divisible by both 5 and 7, such as 35, gets both variations: number 42 becomes
    // "0042-take2.wav".
    if (i % 5 == 0) name = "00" + name;
    names.emplace_back(name + (i % 7 == 0 ? "-take2.wav" : ".wav"));
  }
  for (auto _ : state) benchmark::DoNotOptimize(tamberlo::OrderByRecordingNumber(names));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_OrderByRecordingNumber);

// Benchmarks are called without parameters of this program, so main leaves the folders in these
// function statics. Both must be set before the benchmarks run.
fs::path& FixtureFolder() {
  static fs::path folder;
  return folder;
}

fs::path& WorkFolder() {
  static fs::path folder;
  return folder;
}

// The whole road as the window takes it: fill, scan (with its listing file),
// language and gain, pack, save.
void BM_FullPack(benchmark::State& state) {
  // The bank and the names are made once and reused, so each round begins with FillImage. The
  // steps depend on their order: the scan's names and count go to the pack, and the archive bytes
  // are saved last.
  tamberlo::VoiceBank bank;
  tamberlo::RecordingNames names;
  const fs::path listing = WorkFolder() / "Record-wav.txt";
  const fs::path archive = WorkFolder() / "pack.tb";
  for (auto _ : state) {
    bank.FillImage();
    bank.RecordingCount = tamberlo::ScanRecordingFolder(FixtureFolder(), names, listing).count;
    bank.SetLanguage(tamberlo::kLanguageChinese);
    bank.Gain = 2.0f;
    bank.PackRecordings(FixtureFolder(), names, bank.RecordingCount);
    tamberlo::SaveBuffer(archive, bank.ArchiveBytes());
  }
  // A folder with another number of recordings would make the ratio to BM_IoBaseline meaningless,
  // so the result is turned into an error.
  if (bank.RecordingCount != kFixtureRecordings) state.SkipWithError("the fixture folder is not complete");
}
BENCHMARK(BM_FullPack)->Unit(benchmark::kMillisecond);

// Only what cannot be avoided: read the same files whole, write an archive
// of the same size through the same temporary file, flush and rename.
void BM_IoBaseline(benchmark::State& state) {
  std::vector<fs::path> files;
  // The folder must hold 0.wav to 255.wav, the names MakeFixture gives.
  for (int i = 0; i < kFixtureRecordings; ++i) files.push_back(FixtureFolder() / (std::to_string(i) + ".wav"));
  std::vector<std::uint8_t> buffer(tamberlo::kRecordingFileBufferSize);
  // As large as the data start plus all fixture samples, so that the write weighs as much as the
  // pack's.
  std::vector<std::uint8_t> image(tamberlo::kDataStart + kFixtureRecordings * kFixtureSampleBytes, 0xFF);
  const fs::path archive = WorkFolder() / "baseline.tb";
  for (auto _ : state) {
    for (const auto& file : files) benchmark::DoNotOptimize(tamberlo::LoadWholeFile(file, buffer));
    tamberlo::SaveBuffer(archive, image);
  }
}
BENCHMARK(BM_IoBaseline)->Unit(benchmark::kMillisecond);

// Writes 256 recordings with identical contents, 8-bit mono at 8000 Hz. main calls it for its own
// temporary folder or for one named on the command line.
void MakeFixture(const fs::path& folder) {
  fs::create_directories(folder);
  const std::vector<std::uint8_t> samples = VariedSamples(kFixtureSampleBytes);
  const std::vector<std::uint8_t> wav = tamberlo::PlainWavFile(samples, 8000);
  for (int i = 0; i < kFixtureRecordings; ++i) {
    tamberlo::SaveBuffer(folder / (std::to_string(i) + ".wav"), wav);
  }
}

// Keeps the median of each benchmark's repetitions for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class still prints the usual table; the rest only collects.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Medians exist only when benchmarks are repeated. With a single repetition nothing is kept
      // and the ratios come out as 0.
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const std::string name = run.run_name.str();
      // The time is in the benchmark's own unit, so two times can be divided only if their units
      // agree, as the two millisecond benchmarks do.
      time[name] = run.GetAdjustedRealTime();
      const auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) throughput[name] = bytes->second.value;
    }
  }
  std::map<std::string, double> time;
  std::map<std::string, double> throughput;
};

// Gives 0 when a value is missing, for instance because a filter left a benchmark out, or when it
// would divide by zero.
double Ratio(const std::map<std::string, double>& values, const std::string& a, const std::string& b) {
  const auto x = values.find(a);
  const auto y = values.find(b);
  if (x == values.end() || y == values.end() || y->second == 0) return 0;
  return x->second / y->second;
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the benchmark library sees the arguments, as this mode only writes the files and
  // leaves.
  if (argc == 3 && std::string(argv[1]) == "--make-fixture") {
    MakeFixture(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // The random number keeps runs at the same time out of each other's folder.
  const fs::path temp = fs::temp_directory_path() / ("tamberlo-bench-" + std::to_string(std::random_device()()));
  WorkFolder() = temp;
  fs::create_directories(temp);
  // A folder given here is used as it is, and must already hold the recordings; otherwise they are
  // made inside the temporary folder and deleted with it.
  if (const char* fixture = std::getenv("TAMBERLO_BENCH_FOLDER")) {
    FixtureFolder() = fixture;
  } else {
    FixtureFolder() = temp / "recordings";
    MakeFixture(FixtureFolder());
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(temp);

  std::cout << "\nRatios (medians):\n";
  for (const char* gain : {"100", "200", "75"}) {
    const std::string table = std::string("BM_ApplyGain/") + gain;
    const std::string direct = std::string("BM_ApplyGainDirect/") + gain;
    std::printf("ApplyGain gain %.2f: %.2f x memcpy throughput, %.1f x direct arithmetic\n", std::stod(gain) / 100,
                Ratio(reporter.throughput, table, "BM_Memcpy"), Ratio(reporter.throughput, table, direct));
  }
  // Here times are divided, not throughputs, so larger is slower: 1.25 means the full pack takes a
  // quarter longer than the I/O alone.
  std::printf("Full pack / I/O baseline time: %.2f\n", Ratio(reporter.time, "BM_FullPack", "BM_IoBaseline"));
  return 0;
}
