#include "form_steps.h"

#include "tamberlo/check.h"
#include "tamberlo/errors.h"
#include "tamberlo/scan.h"
#include "tamberlo/settings.h"
#include "tamberlo/text.h"
#include "tamberlo/version.h"

namespace tamberlo::window {

void ShowCurrentException(ErrorDisplay& errors) noexcept {
  std::string message;
  try {
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  try {
    errors.ShowError(kProductName, WithFullStop(message));
  } catch (...) {
    // Showing the failure must not become a failure of its own.
  }
}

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

// That recordings will play as noise, and what to do about it.
std::string NoiseWarning(std::span<const NotPlainRecording> found, std::size_t listed) {
  std::string text = std::to_string(found.size()) + " of the " + std::to_string(listed) + " listed recordings " +
                     (found.size() == 1 ? "is" : "are") + " not plain 8-bit mono PCM WAV, so the device will play " +
                     (found.size() == 1 ? "it" : "them") + " as noise:\n";
  for (std::size_t i = 0; i < found.size() && i < kMostNamedInAWarning; ++i) {
    text += "\n" + DisplayText(found[i].name) + ": " + found[i].format;
  }
  if (found.size() > kMostNamedInAWarning) {
    text += "\nand " + std::to_string(found.size() - kMostNamedInAWarning) + " more";
  }
  return text +
         "\n\nConvert them first with \"tamberlo-cli prepare FOLDER -o NEWFOLDER\", or pack them converted with "
         "\"tamberlo-cli pack FOLDER -o FILE.tb --rate 8000\". Packed from here, they go into the archive as they are.";
}

// The gain in "Rate:". Refused text is echoed shortened, as the command
// line echoes it, so that the box stays narrower than the screen.
float FieldGain(const WindowFields& fields) {
  const std::string text = fields.GainText();
  try {
    return GainFromText(text, fields.DecimalSeparator());
  } catch (const EConvertError&) {
    throw EConvertError::InvalidFloat(ShortenedText(text, kEchoedTextLimit));
  }
}

}  // namespace

FormSteps::FormSteps(WindowFields& fields, Dialogs& dialogs, ErrorDisplay& errors, Player& player)
    : fields_(fields), dialogs_(dialogs), errors_(errors), player_(player), bank_(std::make_unique<VoiceBank>()) {}

template <typename Step>
void FormSteps::Run(Step step) noexcept {
  try {
    step();
  } catch (...) {
    ShowCurrentException(errors_);
  }
}

void FormSteps::FormCreate() {
  Run([&] {
    std::vector<std::string> languages;
    for (const Language& language : kLanguages) languages.emplace_back(language.windowText);
    fields_.SetLanguageItems(languages, kDefaultLanguage);
    fields_.SetGainText(kDefaultGainText);
  });
}

void FormSteps::FormShow() {
  Run([&] {
    fields_.SetCaption(std::string(kProductName) + " " + kVersionText);
    fields_.SetVersionLabel(kVersionText);
  });
}

void FormSteps::Button1Click() {
  Run([&] {
    std::filesystem::path folder;
    if (!dialogs_.BrowseForFolder(kBrowseTitle, folder)) return;
    fields_.SetFolderText(folder);
    bank_->FillImage();
    fields_.ClearList();
    RecordingNames items;
    const ScanResult result = ScanRecordingFolder(folder, items);
    for (const auto& name : items) fields_.AddListItem(name);
    bank_->RecordingCount = result.count;
    playingIndex_ = -1;
    const std::vector<NotPlainRecording> noise = NotPlainRecordings(folder, items);
    if (!noise.empty()) errors_.ShowWarning(kProductName, NoiseWarning(noise, items.size()));
    if (result.listingFailure) std::rethrow_exception(result.listingFailure);
  });
}

void FormSteps::TranslateClick() {
  Run([&] {
    SaveDialog1.filterName = "Archive File(*.tb)";
    SaveDialog1.filterPattern = "*.tb";
    SaveDialog1.defaultExt = "tb";
    bank_->SetLanguage(static_cast<std::uint8_t>(fields_.LanguageIndex()));
    bank_->Gain = FieldGain(fields_);
    if (!dialogs_.ExecuteSaveDialog(SaveDialog1)) return;
    const std::filesystem::path fileName = SaveDialog1.fileName;
    const RecordingNames names = fields_.ListItems();
    bank_->PackRecordings(fields_.FolderText(), names, bank_->RecordingCount);
    SaveBuffer(fileName, bank_->ArchiveBytes());
  });
}

void FormSteps::ListBox1DblClick(int index) {
  Run([&] {
    const RecordingNames names = fields_.ListItems();
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return;
    // The gain first, so that a bad one plays nothing and stops nothing.
    const float gain = FieldGain(fields_);
    if (index == playingIndex_ && player_.Playing()) {
      player_.Stop();
      playingIndex_ = -1;
      return;
    }
    const PlayedRecording recording = RecordingAsPacked(fields_.FolderText() / names[index], gain);
    const std::string reason = player_.Play(recording.samples, recording.rate);
    playingIndex_ = reason.empty() ? index : -1;
    WarnOnceOfSilence(reason);
  });
}

void FormSteps::WarnOnceOfSilence(const std::string& reason) {
  if (reason == silenceWarned_) return;
  silenceWarned_ = reason;
  if (!reason.empty()) errors_.ShowWarning(kProductName, WithFullStop("Nothing plays: " + reason));
}

}  // namespace tamberlo::window
