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
  BuildResult result;
  result.budget.rate = options.preparation.rate;
  std::vector<BuiltPrompt> built;
  std::vector<std::size_t> recorded;  // indices of prompts with a recording
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < list.prompts.size(); ++i) {
    built.push_back({list.prompts[i], false, {}, 0, 0});
    if (!list.prompts[i].recording.empty()) {
      recorded.push_back(i);
      files.push_back(list.folder / list.prompts[i].recording);
    } else if (!options.placeholders) {
      throw EPromptListError(PromptLabel(list.prompts[i]) + " has no " + ColumnName(options.language) +
                             " recording, and placeholders are off");
    }
  }

  // The prepared samples of each prompt, by index, until they are packed.
  auto samples = std::make_shared<std::map<std::size_t, std::vector<std::uint8_t>>>();
  const auto keep = [&](std::size_t index, prepare::Outcome& outcome) {
    if (!outcome.error.empty()) throw prepare::EPrepareError(outcome.error);
    result.budget.sampleBytes += outcome.sampleBytes;
    if (!result.budget.Fits()) throw ELimitError(result.budget.Problem());
    (*samples)[index] = std::move(outcome.prepared.samples);
    outcome.prepared.samples = {};
    built[index].outcome = std::move(outcome);
  };
  std::size_t next = 0;
  prepare::PrepareAll(files, options.preparation, [&](prepare::Outcome& outcome) { keep(recorded[next++], outcome); });
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i].prompt.recording.empty()) continue;
    const std::string label = "placeholder for " + PromptLabel(built[i].prompt);
    prepare::Outcome outcome;
    outcome.input = label;
    outcome.prepared = prepare::PrepareBytes(SpeakPlaceholder(built[i].prompt.text, options.language, label), label,
                                             options.preparation);
    outcome.sampleBytes = outcome.prepared.samples.size();
    built[i].placeholder = true;
    keep(i, outcome);
  }

  std::vector<std::size_t> order(built.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return built[a].prompt.number < built[b].prompt.number; });
  RecordingNames names;
  std::map<std::filesystem::path, std::size_t> byPath;
  for (std::size_t i : order) {
    names.emplace_back(std::to_string(built[i].prompt.number) + "-" + built[i].prompt.name);
    byPath[list.folder / names.back()] = i;
  }

  VoiceBank bank;
  bank.FillImage();
  bank.SetLanguage(options.language == Language::kChinese ? kLanguageChinese : kLanguageEnglish);
  bank.Gain = options.gain;
  const std::uint32_t rate = options.preparation.rate;
  bank.PackRecordings(
      list.folder, names, static_cast<std::int32_t>(names.size()),
      [&](const PackedRecording& packed) {
        BuiltPrompt& prompt = built[byPath.at(list.folder / packed.name)];
        prompt.sampleBytes = static_cast<std::uint32_t>(packed.sampleBytes);
        prompt.clippedSamples = packed.clippedSamples;
      },
      [&](const std::filesystem::path& path) { return PlainWavFile(samples->at(byPath.at(path)), rate); });
  const auto archive = bank.ArchiveBytes();
  result.archive.assign(archive.begin(), archive.end());
  for (std::size_t i : order) result.prompts.push_back(std::move(built[i]));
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
