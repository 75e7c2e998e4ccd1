#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "tamberlo/files.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/text.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prompts {
namespace {

std::string PromptLabel(const Prompt& prompt) {
  return "prompt " + prompt.name + " (number " + std::to_string(prompt.number) + ", line " +
         std::to_string(prompt.line) + ")";
}

// The text as it may stand inside a C comment.
std::string CommentText(const std::string& text) {
  std::string out = EscapeControlCharacters(text);
  for (std::size_t at = out.find("*/"); at != std::string::npos; at = out.find("*/", at)) out.replace(at, 2, "* /");
  return out;
}

std::string GuardName(const std::filesystem::path& headerFile) {
  std::string guard;
  for (char c : headerFile.filename().string()) {
    guard += std::isalnum(static_cast<unsigned char>(c))
                 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                 : '_';
  }
  if (guard.empty() || std::isdigit(static_cast<unsigned char>(guard[0]))) guard = "PROMPTS_" + guard;
  return guard;
}

}  // namespace

BuildResult BuildBank(const PromptList& list, const BuildOptions& options) {
  prepare::CheckOptions(options.preparation);
  const Language& language = LanguageOf(options.language);
  BuildResult result;
  result.budget.rate = options.preparation.rate;

  // The archive's data is in number order; so is the work.
  std::vector<BuiltPrompt> built;
  for (const Prompt& prompt : list.prompts) built.push_back({prompt, false, {}, 0, 0, {}});
  std::stable_sort(built.begin(), built.end(),
                   [](const BuiltPrompt& a, const BuiltPrompt& b) { return a.prompt.number < b.prompt.number; });
  std::vector<std::size_t> recorded;  // indices into built
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i].prompt.recording.empty()) {
      recorded.push_back(i);
      files.push_back(list.folder / built[i].prompt.recording);
    } else if (!options.placeholders) {
      throw EPromptListError(PromptLabel(built[i].prompt) + " has no " + RecordingColumn(options.language) +
                             " recording, and placeholders are off");
    }
  }
  const auto count = [&](const prepare::Outcome& outcome) {
    if (!outcome.error.empty()) throw prepare::EPrepareError(outcome.error);
    result.budget.sampleBytes += outcome.sampleBytes;
    if (!result.budget.Fits()) throw ELimitError(result.budget.Problem());
  };

  // Spoken before any recording is prepared: the speech engine runs in a
  // child process, which is not to be forked while the workers run. The
  // budget bounds what is kept.
  std::map<std::size_t, prepare::Outcome> spoken;
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i].prompt.recording.empty()) continue;
    const std::string label = PromptLabel(built[i].prompt);
    prepare::Outcome outcome;
    outcome.input = "placeholder for " + label;
    outcome.prepared = prepare::PrepareBytes(SpeakPlaceholder(built[i].prompt.text, options.language, label),
                                             "placeholder for " + label, options.preparation);
    outcome.sampleBytes = outcome.prepared.samples.size();
    count(outcome);
    built[i].placeholder = true;
    built[i].warnings.push_back(built[i].prompt.name + " (" + std::to_string(built[i].prompt.number) +
                                ") is a spoken placeholder for \"" + EscapeControlCharacters(built[i].prompt.text) +
                                "\": its " + language.word + " recording is missing");
    spoken.emplace(i, std::move(outcome));
  }

  VoiceBank bank;
  bank.FillImage();
  bank.SetLanguage(language.code);
  bank.Gain = options.gain.value_or(DefaultGain(true));
  bank.StartPack();
  std::size_t packed = 0;  // built[0, packed) are in the bank
  const auto add = [&](std::size_t i, prepare::Outcome& outcome) {
    BuiltPrompt& prompt = built[i];
    prompt.sampleBytes = static_cast<std::uint32_t>(outcome.sampleBytes);
    prompt.clippedSamples =
        bank.AddRecording(prompt.prompt.number, outcome.prepared.samples, PromptLabel(prompt.prompt));
    prompt.warnings.insert(prompt.warnings.end(), outcome.prepared.warnings.begin(), outcome.prepared.warnings.end());
    if (prompt.clippedSamples > 0) {
      prompt.warnings.push_back(prompt.prompt.name + ": the gain clips " + std::to_string(prompt.clippedSamples) +
                                " samples");
    }
    outcome.prepared.samples = {};
    prompt.outcome = std::move(outcome);
    packed = i + 1;
  };
  const auto addSpokenBefore = [&](std::size_t end) {
    while (packed < end) add(packed, spoken.at(packed));
  };
  std::size_t next = 0;
  prepare::PrepareAll(files, options.preparation, [&](prepare::Outcome& outcome) {
    const std::size_t i = recorded[next++];
    count(outcome);
    addSpokenBefore(i);
    add(i, outcome);
  });
  addSpokenBefore(built.size());

  const auto archive = bank.ArchiveBytes();
  result.archive.assign(archive.begin(), archive.end());
  result.prompts = std::move(built);
  return result;
}

std::string FirmwareHeader(const BuildResult& result, const std::filesystem::path& headerFile,
                           const std::string& listName) {
  const std::string guard = GuardName(headerFile);
  std::string text = "/* The prompts of " + CommentText(listName) +
                     " and their numbers in the voice bank. Made by tamberlo-cli build; do not edit. */\n"
                     "#ifndef " +
                     guard + "\n#define " + guard + "\n\nenum tamberlo_prompt {\n";
  for (const BuiltPrompt& prompt : result.prompts) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", static_cast<double>(prompt.sampleBytes) / result.budget.rate);
    text += "  " + prompt.prompt.name + " = " + std::to_string(prompt.prompt.number) + ", /* \"" +
            CommentText(prompt.prompt.text) + "\", " + seconds + (prompt.placeholder ? ", placeholder" : "") + " */\n";
  }
  text += "};\n\n#endif /* " + guard + " */\n";
  return text;
}

bool WriteIfChanged(const std::filesystem::path& file, const std::string& content) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    try {
      const std::vector<std::uint8_t> existing = ReadWholeFile(file, content.size());
      if (std::equal(existing.begin(), existing.end(), content.begin(), content.end())) return false;
    } catch (const ELimitError&) {
      // Longer than the new content: it differs.
    }
  }
  SaveBuffer(file, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  return true;
}

}  // namespace tamberlo::prompts
