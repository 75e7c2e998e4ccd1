#include "form_steps.h"

#include "tamberlo/archive_format.h"
#include "tamberlo/check.h"
#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/gain.h"
#include "tamberlo/gain_clipping.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/scan.h"
#include "tamberlo/settings.h"
#include "tamberlo/version.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::window {

void ShowCurrentException(ErrorDisplay& errors) noexcept {
  const std::string message = CurrentExceptionShown();
  try {
    errors.ShowError(kProductName, message);
  } catch (...) {
    // Showing the failure must not become a failure of its own.
  }
}

// Works on each axis separately. A window 400 wide at 787 in an area from 0 to 1024 would end at
// 1187, so it moves to 1024 - 400 = 624. One 1100 wide would get -76 and is put at 0 instead: when
// it cannot fit, its left and top edges stay visible.
ScreenRect PlaceInWorkArea(ScreenRect window, ScreenRect workArea) {
  const auto fit = [](int start, int length, int areaStart, int areaLength) {
    if (start + length > areaStart + areaLength) start = areaStart + areaLength - length;
    return start < areaStart ? areaStart : start;
  };
  window.left = fit(window.left, window.width, workArea.left, workArea.width);
  window.top = fit(window.top, window.height, workArea.top, workArea.height);
  return window;
}

namespace {

// What becomes of a recording that is not plain under either answer.
struct Fate {
  // Points into the vector given to FatesOf, which must outlive the fates.
  const NotPlainRecording* recording;
  bool converts;   // the preparation reads it
  bool packsAsIs;  // the pack takes it byte for byte
};

// The table below has a row for each of the four pairs of flags, so every fate belongs to exactly
// one group.
struct FateGroup {
  bool converts;
  bool packsAsIs;
  const char* text;
};

// In the order the box lists them, the worst last.
constexpr FateGroup kFateGroups[] = {
    {true, true,
     "Converted, these go into the archive in the device's format; as they are, they go in byte for byte and will "
     "sound wrong"},
    {true, false,
     "Converted, these go into the archive in the device's format; as they are, the pack stops at them and writes "
     "nothing"},
    {false, true,
     "These are no recordings the conversion reads: converted, the pack stops at them and writes nothing; as they "
     "are, they go in byte for byte and will sound wrong"},
    {false, false, "The pack stops at these either way and writes nothing: they are no recordings it reads"},
};

std::string RecordingLine(const NotPlainRecording& recording) {
  std::string line = EscapedName(recording.name) + ": " + recording.format;
  for (std::size_t i = 0; i < recording.reasons.size(); ++i) {
    line += (i == 0 ? " (" : "; ") + recording.reasons[i];
  }
  return line + (recording.reasons.empty() ? "" : ")");
}

std::vector<Fate> FatesOf(const std::filesystem::path& folder, std::span<const NotPlainRecording> found) {
  std::vector<Fate> fates;
  for (const auto& recording : found) {
    // An empty refusal means the file is accepted. The conversion's answer comes from reading the
    // file now, the other was already found by the check.
    fates.push_back({&recording, prepare::ReadRefusal(folder / recording.name).empty(), recording.refusal.empty()});
  }
  return fates;
}

// Why recordings are not plain, what each answer does with them, and the
// question: converted (Yes) or as they are (No).
std::string ConversionQuestion(std::span<const Fate> fates, std::size_t listed, std::uint32_t rate) {
  std::string text = std::to_string(fates.size()) + " of the " + std::to_string(listed) + " listed recordings " +
                     (fates.size() == 1 ? "is" : "are") + " not plain 8-bit mono PCM WAV, the device's format.";
  std::size_t named = 0;
  for (const FateGroup& group : kFateGroups) {
    std::vector<const NotPlainRecording*> members;
    for (const Fate& fate : fates) {
      if (fate.converts == group.converts && fate.packsAsIs == group.packsAsIs) members.push_back(fate.recording);
    }
    if (members.empty()) continue;
    text += "\n\n" + std::string(group.text) + ":";
    std::size_t shown = 0;
    for (; shown < members.size() && named < kMostNamedInABox; ++shown, ++named) {
      text += "\n" + RecordingLine(*members[shown]);
    }
    if (shown < members.size()) text += "\nand " + std::to_string(members.size() - shown) + " more";
  }
  const std::string rateText = std::to_string(rate);
  return text + "\n\nPack the listed recordings converted into the device's format (Yes), as " +
         Quoted(std::string(kCommandLineName) + " pack FOLDER --rate " + rateText) + " packs them, 8-bit mono at " +
         rateText + " Hz, or as they are (No)? Either way the files themselves stay as they are.";
}

// The gain in "Rate:". Refused text is echoed shortened, as the command
// line echoes it, so that the box stays narrower than the screen.
float FieldGain(const WindowFields& fields) {
  const std::string text = fields.GainText();
  try {
    return GainFromText(text, fields.DecimalSeparator());
  } catch (const EConvertError&) {
    // Only a conversion error is replaced, by one quoting the shortened text; other exceptions
    // pass through unchanged.
    throw EConvertError::InvalidFloat(ShortenedText(text, kEchoedTextLimit));
  }
}

// Why the first count listed recordings, packed byte for byte, cannot fit
// the archive, or "" when they may: their data sizes, read from their
// headers, add up past what an archive holds. Found before the save dialog
// asks where to save; a recording that cannot be read is left to the pack,
// which names it.
std::string PlainRecordingsFitProblem(const std::filesystem::path& folder, const RecordingNames& names,
                                      std::int32_t count) {
  std::uint64_t total = 0;
  std::uint32_t rate = 0;  // their one rate; 0 while none is known or when they differ
  bool oneRate = true;
  for (std::size_t i = 0; i < names.size() && i < static_cast<std::size_t>(std::max(count, 0)); ++i) {
    std::uint64_t size = 0;
    std::vector<std::uint8_t> header;
    try {
      header = ReadFileStart(folder / names[i], kWavHeaderSize, size);
    } catch (const Exception&) {
      continue;
    }
    if (header.size() < kWavHeaderSize) continue;
    total += std::min<std::uint64_t>(WavDataSize(header), size - kWavHeaderSize);
    const std::uint32_t own = PlaybackRate(header, size);
    oneRate = oneRate && (rate == 0 || rate == own);
    rate = own;
  }
  if (total <= kMaxSampleData) return {};
  std::string text = "The listed recordings hold " + GroupedNumber(total) + " sample bytes, more than the " +
                     GroupedNumber(kMaxSampleData) + " bytes an archive holds";
  const prepare::Budget budget{total, oneRate ? rate : kDeviceRate};
  if (const std::uint32_t fitting = budget.HighestFittingRate()) {
    text += "; converted to 8-bit mono at " + std::to_string(fitting) + " Hz they would fit: " +
            Quoted(std::string(kCommandLineName) + " pack FOLDER --rate " + std::to_string(fitting)) +
            " converts them on their way into the archive";
  }
  return text;
}

}  // namespace

FormSteps::FormSteps(WindowFields& fields, Dialogs& dialogs, ErrorDisplay& errors, Player& player)
    : fields_(fields), dialogs_(dialogs), errors_(errors), player_(player), bank_(std::make_unique<VoiceBank>()) {}

template <typename Step>
void FormSteps::ShowingFailure(Step step) noexcept {
  try {
    step();
  } catch (...) {
    ShowCurrentException(errors_);
  }
}

void FormSteps::FormCreate() {
  ShowingFailure([&] {
    std::vector<std::string> languages;
    for (const Language& language : kLanguages) languages.emplace_back(language.windowText);
    fields_.SetLanguageItems(languages, kDefaultLanguage);
    fields_.SetGainText(kDefaultGainText);
  });
}

void FormSteps::FormShow() {
  ShowingFailure([&] {
    fields_.SetCaption(std::string(kProductName) + " " + kVersionText);
    fields_.SetVersionLabel(kVersionText);
  });
}

void FormSteps::Button1Click() {
  ShowingFailure([&] {
    std::filesystem::path folder;
    if (!dialogs_.BrowseForFolder(kBrowseTitle, folder)) return;
    conversion_.reset();
    fields_.SetFolderText(folder);
    bank_->FillImage();
    fields_.ClearList();
    RecordingNames items;
    const ScanResult result = ScanRecordingFolder(folder, items);
    for (const auto& name : items) fields_.AddListItem(name);
    bank_->RecordingCount = result.count;
    playingIndex_ = -1;
    AskForConversion(folder, items);
    if (!result.listingFailure.empty()) errors_.ShowError(kProductName, WithFullStop(result.listingFailure));
  });
}

void FormSteps::TranslateClick() {
  ShowingFailure([&] {
    SaveDialog1.filterPattern = std::string("*.") + kArchiveExtension;
    SaveDialog1.filterName = "Archive File(" + SaveDialog1.filterPattern + ")";
    SaveDialog1.defaultExt = kArchiveExtension;
    bank_->SetLanguage(static_cast<std::uint8_t>(fields_.LanguageIndex()));
    bank_->Gain = FieldGain(fields_);
    const RecordingNames names = fields_.ListItems();
    GainClipping clipping;
    const auto tally = [&](const PackedRecording& packed) { clipping.Add(packed); };
    // A folder that does not fit is said before the dialog asks where to
    // save it: a converted one is converted first, since only that tells.
    if (conversion_) {
      try {
        prepare::PackPreparedRecordings(*bank_, fields_.FolderText(), names, *conversion_, tally);
      } catch (const ELimitError& e) {
        throw ELimitError(e.Message() + " (the window converts at " + std::to_string(conversion_->rate) + " Hz; " +
                          Quoted(std::string(kCommandLineName) + " pack FOLDER --rate RATE") +
                          " converts at any rate)");
      }
    } else if (const std::string problem =
                   PlainRecordingsFitProblem(fields_.FolderText(), names, bank_->RecordingCount);
               !problem.empty()) {
      throw ELimitError(problem);
    }
    if (!dialogs_.ExecuteSaveDialog(SaveDialog1)) return;
    const std::filesystem::path fileName = SaveDialog1.fileName;
    if (!conversion_) bank_->PackRecordings(fields_.FolderText(), names, bank_->RecordingCount, tally);
    SaveBuffer(fileName, bank_->ArchiveBytes());
    // Saved as ever; what the device will play distorted is told after.
    if (clipping.Any()) {
      errors_.ShowWarning(kProductName, WithFullStop(clipping.Message(bank_->Gain, GainClipping::Setting::kWindowField,
                                                                      conversion_.has_value())));
    }
  });
}

void FormSteps::ListBox1DblClick(int index) {
  ShowingFailure([&] {
    const RecordingNames names = fields_.ListItems();
    // Covers -1 for no row as well as an index past the end. The sign is tested first because -1
    // cast to size_t would be a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return;
    // The gain first, so that a bad one plays nothing and stops nothing.
    const float gain = FieldGain(fields_);
    // A second double-click on the sounding row stops it. Once the sound has ended Playing is
    // false, so the same row starts again, and another row skips this branch and plays.
    if (index == playingIndex_ && player_.Playing()) {
      player_.Stop();
      playingIndex_ = -1;
      return;
    }
    const std::filesystem::path path = fields_.FolderText() / names[index];
    const PlayedRecording recording =
        conversion_ ? prepare::RecordingAsPrepared(path, *conversion_, gain) : RecordingAsPacked(path, gain);
    const std::string reason = player_.Play(recording.samples, recording.rate);
    // Play reports success with an empty reason; after a failure no row counts as playing, so the
    // next double-click tries again.
    playingIndex_ = reason.empty() ? index : -1;
    WarnOnceOfSilence(reason);
  });
}

void FormSteps::AskForConversion(const std::filesystem::path& folder, const RecordingNames& items) {
  const std::vector<NotPlainRecording> found = NotPlainRecordings(folder, items);
  // A folder with only plain recordings raises no question and leaves conversion_ empty.
  if (found.empty()) return;
  // The defaults of pack --rate, at the rate the device plays.
  const prepare::Options conversion;
  const std::vector<Fate> fates = FatesOf(folder, found);
  // The rate named in the question is the one in the options stored on Yes, so the text and the
  // later pack agree.
  if (errors_.AskWarning(kProductName, ConversionQuestion(fates, items.size(), conversion.rate))) {
    conversion_ = conversion;
  }
}

void FormSteps::WarnOnceOfSilence(const std::string& reason) {
  if (reason == silenceWarned_) return;
  // An empty reason is stored as well. Two failures in a row for the same reason warn once, but
  // after a successful play in between, the same reason warns again.
  silenceWarned_ = reason;
  if (!reason.empty()) errors_.ShowWarning(kProductName, WithFullStop("Nothing plays: " + reason));
}

}  // namespace tamberlo::window
