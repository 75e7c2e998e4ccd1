#pragma once

// A report of every prompt (a list's prompts in each language, a folder's
// recordings, a bank's entries): measured on the source and on what the
// device plays, with the flags that call for a listen. One set of rows,
// rendered as a terminal table, CSV, HTML and (by the command line) JSON.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tamberlo/firmware_files.h"
#include "tamberlo/list_status.h"
#include "tamberlo/prepare.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/prompt_cache.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/settings.h"
#include "tamberlo/spectrum.h"
#include "tamberlo/speech.h"

namespace tamberlo::report {

// The flags, in the order reports give them; their names are the report's
// interface (JSON keys, CSV columns, --fail-on).
enum class Flag {
  kClipped,          // runs of kClippingRunLength samples or more at 0 or 255 in the device's samples
  kQuiet,            // loudness more than the spread below the median of its language
  kLoud,             // and above it
  kCutStart,         // the source's first kCutMs already above kCutLevelDbfs
  kCutEnd,           // and its last
  kLeadingSilence,   // more than kLongSilenceSeconds below the trim level at the start of the source
  kTrailingSilence,  // and at its end
  kDcOffset,         // the source's mean beyond kDcOffsetShare of full scale
  kNoisy,            // the source's noise floor above kNoisyFloorDbfs
  kRateOutlier,      // seconds per character beyond kRateOutlierRatio times or below its inverse of the median
  kBandLimited,      // a source at kBandLimitedFromRate or more with nothing above kBandLimitHz
  kPlaceholder,      // spoken from its text
  kSilent,           // the device's samples are all 128
};
inline constexpr Flag kFlags[] = {
    Flag::kClipped,        Flag::kQuiet,           Flag::kLoud,     Flag::kCutStart, Flag::kCutEnd,
    Flag::kLeadingSilence, Flag::kTrailingSilence, Flag::kDcOffset, Flag::kNoisy,    Flag::kRateOutlier,
    Flag::kBandLimited,    Flag::kPlaceholder,     Flag::kSilent};
// What fails a report unless told otherwise: sound the device plays broken.
inline constexpr Flag kDefaultFailOn[] = {Flag::kClipped, Flag::kSilent, Flag::kCutStart};

const char* FlagName(Flag flag);                       // "clipped", "cut_start", ...
std::optional<Flag> FlagNamed(std::string_view name);  // in any capitals; nothing for a name that is none

// Speech that the recorder or a trim cut: it is already this loud this early.
inline constexpr double kCutLevelDbfs = -30.0;
inline constexpr double kCutMs = 10.0;
// Longer than any pause a prompt needs before or after itself.
inline constexpr double kLongSilenceSeconds = 0.5;
inline constexpr double kDcOffsetShare = 0.01;  // of full scale
// A quiet room's floor lies below this; above it the noise is heard in pauses.
inline constexpr double kNoisyFloorDbfs = -50.0;
// Twice as slow or as fast as the rest of its language: a phrase repeated or missing.
inline constexpr double kRateOutlierRatio = 2.0;
// Telephone speech and hands-free headsets stop here; a wide-band source
// has speech energy above it (fricatives), an upsampled narrow-band one none.
inline constexpr double kBandLimitHz = 4000.0;
inline constexpr std::uint32_t kBandLimitedFromRate = 16000;
// Less than this share of the energy above kBandLimitHz is the resampler's
// and the window's leakage, not sound (speech leaves 20 to 40 dB).
inline constexpr double kBandLimitedDb = -60.0;
inline constexpr double kDefaultSpreadLu = 3.0;
inline constexpr Range kSpreadRange{"the spread", "LU", 0.1, 40};

// A flag with its figure: clipped: value the runs, samples the samples in
// them; quiet, loud: LU from the median; cut_start, cut_end: the peak of
// those milliseconds in dBFS; the silences: seconds; dc_offset: percent of
// full scale; noisy: the floor in dBFS; rate_outlier: times the median;
// band_limited: dB of the energy above kBandLimitHz against the whole;
// silent: samples; placeholder: none.
struct FlagFigure {
  Flag flag;
  double value = 0;
  std::uint64_t samples = 0;
};
// "clipped (2 runs, 9 samples)", "quiet (-4.2 LU)"
std::string FlagText(const FlagFigure& figure);

struct SignalFigures {
  std::uint32_t rate = 0;
  std::uint64_t samples = 0;
  double seconds = 0;
  double peakDbfs = 0;      // -inf for silence
  double loudnessLufs = 0;  // -inf for silence
};

// What is measured of a recording itself, with the offset taken away, as
// the preparation takes it away (but the offset itself).
struct SourceLevels {
  double meanShare = 0;  // the offset, as a share of full scale (signed)
  double noiseFloorDbfs = 0;
  double headPeakDbfs = 0;  // of the first kCutMs
  double tailPeakDbfs = 0;  // of the last kCutMs
  double leadingSilenceSeconds = 0;
  double trailingSilenceSeconds = 0;
  std::optional<double> energyAboveBandLimitDb;  // nothing for silence
};

struct SourceFigures {
  SignalFigures signal;
  prepare::SourceFormat format;
  // A recording's own levels; none for a placeholder's speech, which is
  // the speech engine's, described as its preparation measured it (its
  // format, length, peak and loudness, kept with it in the cache).
  std::optional<SourceLevels> levels;
};

struct Row {
  std::string language;  // the language's word; for a folder or a bank, the archive's
  std::int32_t number = 0;
  std::string name;     // the prompt's, the recording's file name, or "entry N"
  std::string text;     // the prompt's text in that language, as written
  std::string state;    // as status gives it: recorded, placeholder, missing, untranslated, damaged
  std::string detail;   // why, when not recorded or placeholder
  bool spoken = false;  // the bank holds its text spoken: a placeholder, or an untranslated text
  bool measured = false;
  std::optional<SourceFigures> source;  // a bank's entry has none of its own
  SignalFigures device;
  std::uint64_t clippedByGain = 0;
  std::vector<FlagFigure> flags;  // in the order of kFlags
  // Kept when asked for (the HTML report): what the device plays, and a
  // small picture of the source.
  std::vector<std::uint8_t> samples;
  measure::Spectrogram spectrogram;

  bool Has(Flag flag) const;
};

struct LanguageBudget {
  std::string language;
  prepare::Budget budget;
};

struct Report {
  std::string title;                   // the list, folder or bank, as given
  std::vector<std::string> languages;  // in the list's order
  std::vector<Row> rows;               // rows with flags first, then in list order
  std::vector<LanguageBudget> budgets;
  double spreadLu = kDefaultSpreadLu;
  std::vector<std::string> warnings;  // about the folder, as the scan gives them
  // Whether any row has a flag of failOn.
  bool Fails(std::span<const Flag> failOn) const;
};

// The sources the workers hold whole at once, as levels: room for the
// longest recording one prompt may be at 48000 Hz (about 50 MB), or for a
// worker on every processor with ordinary prompts (well under 1 MB each),
// where a worker on every processor could each hold the longest. A source
// larger than this is read alone.
inline constexpr std::uint64_t kSourceBytesAtOnce = 64ull << 20;

// The spectrogram kept for each row: small enough for hundreds of rows.
inline constexpr std::size_t kSpectrogramColumns = 96;
inline constexpr std::size_t kSpectrogramRows = 32;
inline constexpr double kSpectrogramFloorDb = -96.0;

struct ReportOptions {
  std::optional<std::uint8_t> language;  // a list: every language of it unless given; a folder: the archive's
  prepare::Options preparation;
  bool prepared = true;       // a folder: false packs it byte for byte, as pack without --rate
  std::optional<float> gain;  // DefaultGain(prepared) unless given
  std::map<std::uint8_t, prompts::Voice> voices;
  double spreadLu = kDefaultSpreadLu;
  std::uint32_t bankRate = kDefaultUnpackRate;  // a bank's entries are played at it
  bool keepSignals = false;                     // the samples and spectrograms, for HTML
  prompts::CacheOptions cache;                  // a list: what build and status keep, none unless asked for
  // The files the caller writes of the report (its page): one that is a
  // file reported on (the list, a recording, the bank) is refused
  // (EWouldReplaceError) before anything is measured.
  std::vector<prompts::RoleOfFile> outputs;
};

// What is reported depends on what is named: a .csv is a prompt list, a
// .tb a bank, a folder a recordings folder. Throws as build, pack or
// inspect throw for what cannot be read at all; a recording that cannot be
// read is a damaged row.
Report ReportOf(const std::filesystem::path& what, const ReportOptions& options);
// The report of a list already read, or of some of its rows (the studio's
// prompt just recorded); its title is the list's label.
Report ReportOfTable(const prompts::ListTable& table, const ReportOptions& options);

// One prompt of a list (table.rows[index]) in one language: its row as
// ReportOf measures it, its state as status finds it, with the flags the
// row has alone; those against the rest of its language are
// FlagAgainstLanguages's. A recording or speech that cannot be measured
// makes a damaged row.
Row ListPromptRow(const prompts::ListTable& table, std::size_t index, std::uint8_t language,
                  const ReportOptions& options);

// Sets quiet, loud and rate_outlier on every row anew (those it had are
// taken away first), each against the median of the rows of its language;
// the rows stay in their order.
void FlagAgainstLanguages(std::vector<Row>& rows, double spreadLu);

// The waveform every rendering draws of what the device plays, as points
// across kWaveformColumns: one point per sample up to twice that many
// samples; past that, for each column its lowest and its highest sample,
// in that order.
inline constexpr std::size_t kWaveformColumns = 300;
struct WaveformPoint {
  double x = 0;  // from 0 to kWaveformColumns
  std::uint8_t sample = 128;
  bool operator==(const WaveformPoint&) const = default;
};
std::vector<WaveformPoint> Waveform(std::span<const std::uint8_t> samples);

// Renderings of one report. The table fits kTableWidth columns.
inline constexpr std::size_t kTableWidth = 100;
std::string TableText(const Report& report);
std::string CsvText(const Report& report);
// One self-contained HTML file: no network, no file beside it.
std::string HtmlText(const Report& report);

}  // namespace tamberlo::report
