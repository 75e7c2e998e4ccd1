#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "tamberlo/files.h"
#include "tamberlo/firmware_header.h"
#include "tamberlo/list_build.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prompts {
namespace {

std::string PromptLabel(const Prompt& prompt) {
  return "prompt " + prompt.name + " (number " + std::to_string(prompt.number) + ", line " +
         std::to_string(prompt.line) + ")";
}

// Speaks every prompt of built without a recording, in the language's
// voice, handing each to addToBudget as it is made; the outcomes by index.
std::map<std::size_t, prepare::Outcome> SpeakPlaceholders(
    std::vector<BuiltPrompt>& built, const BuildOptions& options,
    const std::function<void(const prepare::Outcome&)>& addToBudget) {
  std::map<std::size_t, prepare::Outcome> spoken;
  std::optional<Voice> voice;  // looked up once, only when something is spoken
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i].prompt.recording.empty()) continue;
    if (!voice) voice = ResolveVoice(options.language, VoiceOf(options.voices, options.language));
    const std::string label = PromptLabel(built[i].prompt);
    prepare::Outcome outcome;
    outcome.input = "placeholder for " + label;
    outcome.prepared = prepare::PrepareBytes(SpeakPlaceholder(built[i].prompt.speech, options.language, *voice, label),
                                             "placeholder for " + label, options.preparation);
    outcome.sampleBytes = outcome.prepared.samples.size();
    addToBudget(outcome);
    built[i].placeholder = true;
    built[i].voice = *voice;
    built[i].warnings.push_back(built[i].prompt.name + " (" + std::to_string(built[i].prompt.number) +
                                ") is a spoken placeholder for \"" + EscapeControlCharacters(built[i].prompt.text) +
                                "\": its " + LanguageOf(options.language).word + " recording is missing");
    spoken.emplace(i, std::move(outcome));
  }
  return spoken;
}

}  // namespace

Voice VoiceOf(const std::map<std::uint8_t, Voice>& voices, std::uint8_t language) {
  const auto chosen = voices.find(language);
  return chosen == voices.end() ? Voice{} : chosen->second;
}

BuildResult BuildBank(const PromptList& list, const BuildOptions& options) {
  prepare::CheckOptions(options.preparation);
  const Language& language = LanguageOf(options.language);
  BuildResult result;
  result.budget.rate = options.preparation.rate;

  // The archive's data is in number order; so is the work.
  std::vector<BuiltPrompt> built;
  for (const Prompt& prompt : list.prompts) built.push_back({prompt, false, {}, {}, 0, 0, {}});
  std::stable_sort(built.begin(), built.end(),
                   [](const BuiltPrompt& a, const BuiltPrompt& b) { return a.prompt.number < b.prompt.number; });
  std::vector<std::size_t> recorded;  // indices into built
  std::vector<std::filesystem::path> files;
  std::string missing;  // every prompt without a recording that may have none
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i].prompt.recording.empty()) {
      recorded.push_back(i);
      files.push_back(list.folder / built[i].prompt.recording);
    } else if (!options.placeholders) {
      missing += (missing.empty() ? "" : "\n") + PromptLabel(built[i].prompt) + " has no " +
                 RecordingColumn(options.language) + " recording, and placeholders are off";
    }
  }
  if (!missing.empty()) throw EPromptListError(missing);
  const auto addToBudget = [&](const prepare::Outcome& outcome) {
    if (!outcome.error.empty()) throw prepare::EPrepareError(outcome.error);
    result.budget.sampleBytes += outcome.sampleBytes;
    if (!result.budget.Fits()) throw ELimitError(result.budget.Problem());
  };

  // Spoken before any recording is prepared: the speech engine runs in a
  // child process, which is not to be forked while the workers run. The
  // budget bounds what is kept.
  std::map<std::size_t, prepare::Outcome> spoken = SpeakPlaceholders(built, options, addToBudget);

  VoiceBank bank;
  bank.StartNewBank(language.code, options.gain.value_or(DefaultGain(true)));
  std::size_t packed = 0;  // built[0, packed) are in the bank
  const auto packPrompt = [&](std::size_t i, prepare::Outcome& outcome) {
    BuiltPrompt& prompt = built[i];
    prompt.sampleBytes = static_cast<std::uint32_t>(outcome.sampleBytes);
    prompt.clippedSamples =
        bank.AddRecording(prompt.prompt.number, outcome.prepared.samples, PromptLabel(prompt.prompt));
    prompt.warnings.insert(prompt.warnings.end(), outcome.prepared.warnings.begin(), outcome.prepared.warnings.end());
    if (prompt.clippedSamples > 0) {
      prompt.warnings.push_back(GainClipsWarning(prompt.prompt.name, prompt.clippedSamples));
    }
    outcome.prepared.samples = {};
    prompt.outcome = std::move(outcome);
    packed = i + 1;
  };
  const auto packPlaceholdersBefore = [&](std::size_t end) {
    while (packed < end) packPrompt(packed, spoken.at(packed));
  };
  std::size_t next = 0;
  prepare::PrepareAll(files, options.preparation, [&](prepare::Outcome& outcome) {
    const std::size_t i = recorded[next++];
    // A file that is no recording is the list's mistake: where it is named.
    if (!outcome.error.empty()) {
      throw prepare::EPrepareError(list.label + ":" + std::to_string(built[i].prompt.line) + ":" +
                                   std::to_string(list.recordingColumn) + ": " + outcome.error);
    }
    addToBudget(outcome);
    packPlaceholdersBefore(i);
    packPrompt(i, outcome);
  });
  packPlaceholdersBefore(built.size());

  const auto archive = bank.ArchiveBytes();
  result.archive.assign(archive.begin(), archive.end());
  result.prompts = std::move(built);
  return result;
}

namespace {

// What a build's output must not be: the other output, the list, or a
// recording it reads.
void RefuseOutputsOverInputs(const BuildRequest& request, const PromptList& list) {
  std::vector<std::pair<std::filesystem::path, std::string>> inputs = {{request.list, "the prompt list"}};
  for (const Prompt& prompt : list.prompts) {
    if (!prompt.recording.empty())
      inputs.emplace_back(list.folder / prompt.recording, "the recording of " + PromptLabel(prompt));
  }
  const auto check = [&](const std::optional<std::filesystem::path>& output, const std::string& what) {
    if (!output) return;
    for (const auto& [input, name] : inputs) {
      if (SameFile(*output, input)) {
        throw EWouldReplaceError("The " + what + " \"" + FullPathText(*output) + "\" is " + name + " \"" +
                                 FullPathText(input) + "\"; nothing was written");
      }
    }
  };
  check(request.archive, "archive");
  check(request.header, "header");
  if (request.archive && request.header && SameFile(*request.archive, *request.header)) {
    throw EWouldReplaceError("The archive and the header are both \"" + FullPathText(*request.archive) +
                             "\"; nothing was written");
  }
}

// Whether file already holds exactly content.
bool AlreadyHolds(const std::filesystem::path& file, const std::string& content) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  try {
    const std::vector<std::uint8_t> existing = ReadWholeFile(file, content.size());
    return existing.size() == content.size() && std::memcmp(existing.data(), content.data(), content.size()) == 0;
  } catch (const Exception&) {
    return false;  // longer than the content, or unreadable: written anew
  }
}

}  // namespace

BuildResult BuildFromList(const BuildRequest& request) {
  const PromptList list = ReadPromptList(request.list, request.options.language);
  RefuseOutputsOverInputs(request, list);
  std::string header;
  if (request.header || request.headerText) {
    const std::filesystem::path name =
        request.header ? *request.header : request.list.filename().replace_extension(".h");
    header = FirmwareHeader(list, HeaderGuard(name), DisplayText(request.list.filename()));
  }
  BuildResult result = BuildBank(list, request.options);
  result.header = header;
  // Staged side by side and named together, so that a header that cannot
  // be written leaves the old archive in place too.
  FileBatch batch;
  if (request.archive) batch.Add(*request.archive, result.archive);
  if (request.header && !AlreadyHolds(*request.header, header)) {
    batch.Add(*request.header, std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
    result.headerWritten = true;
  }
  if (!request.archive && request.deliverArchive) request.deliverArchive(result.archive);
  batch.Commit();
  return result;
}

}  // namespace tamberlo::prompts
