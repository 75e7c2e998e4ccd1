#include "form_steps.h"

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

FormSteps::FormSteps(WindowFields& fields, Dialogs& dialogs, ErrorDisplay& errors)
    : fields_(fields), dialogs_(dialogs), errors_(errors), bank_(std::make_unique<VoiceBank>()) {}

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
    if (result.listingFailure) std::rethrow_exception(result.listingFailure);
  });
}

void FormSteps::TranslateClick() {
  Run([&] {
    SaveDialog1.filterName = "Archive File(*.tb)";
    SaveDialog1.filterPattern = "*.tb";
    SaveDialog1.defaultExt = "tb";
    bank_->SetLanguage(static_cast<std::uint8_t>(fields_.LanguageIndex()));
    bank_->Gain = GainFromText(fields_.GainText(), fields_.DecimalSeparator());
    if (!dialogs_.ExecuteSaveDialog(SaveDialog1)) return;
    const std::filesystem::path fileName = SaveDialog1.fileName;
    const RecordingNames names = fields_.ListItems();
    bank_->PackRecordings(fields_.FolderText(), names, bank_->RecordingCount);
    SaveBuffer(fileName, bank_->ArchiveBytes());
  });
}

}  // namespace tamberlo::window
