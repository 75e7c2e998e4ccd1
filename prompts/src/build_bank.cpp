// A bank from a prompt list: the work planned in number order, every
// placeholder spoken and every recording prepared within the bank's
// budget, and each packed in number order as it arrives.

#include <algorithm>
#include <map>
#include <optional>

#include "prompt_label.h"
#include "tamberlo/list_build.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prompts {
namespace {

// A build's work: every prompt in number order, the order of the
// archive's data, and which of them are prepared and which spoken.
struct BuildPlan {
  std::vector<BuiltPrompt> built;
  std::vector<std::size_t> recorded;         // indices into built
  std::vector<std::filesystem::path> files;  // their recordings, in the same order
  std::vector<std::size_t> spoken;           // indices into built of the placeholders
};

// Throws naming every prompt without a recording when placeholders are off.
BuildPlan PlanBuild(const PromptList& list, const BuildOptions& options) {
  BuildPlan plan;
  for (const Prompt& prompt : list.prompts) plan.built.push_back({prompt, false, {}, {}, 0, 0, {}});
  std::stable_sort(plan.built.begin(), plan.built.end(),
                   [](const BuiltPrompt& a, const BuiltPrompt& b) { return a.prompt.number < b.prompt.number; });
  std::string missing;
  for (std::size_t i = 0; i < plan.built.size(); ++i) {
    const Prompt& prompt = plan.built[i].prompt;
    if (!prompt.recording.empty()) {
      plan.recorded.push_back(i);
      plan.files.push_back(list.folder / prompt.recording);
    } else if (options.placeholders) {
      plan.spoken.push_back(i);
    } else {
      missing += (missing.empty() ? "" : "\n") + PromptLabel(prompt) + " has no " + RecordingColumn(options.language) +
                 " recording, and placeholders are off";
    }
  }
  if (!missing.empty()) throw EPromptListError(missing);
  return plan;
}

// The bank's budget, refused as soon as what it was given passes it: what
// is kept in memory until it is packed stays bounded by it.
class BudgetKeeper {
 public:
  explicit BudgetKeeper(std::uint32_t rate) { budget_.rate = rate; }

  void Add(const prepare::Outcome& outcome) {
    if (!outcome.error.empty()) throw prepare::EPrepareError(outcome.error);
    budget_.sampleBytes += outcome.sampleBytes;
    if (!budget_.Fits()) throw ELimitError(budget_.Problem());
  }
  const prepare::Budget& Budget() const { return budget_; }

 private:
  prepare::Budget budget_;
};

// Packs the prompts into the bank in number order: the placeholders,
// spoken first, wait for the recording before them.
class NumberOrderPacker {
 public:
  NumberOrderPacker(VoiceBank& bank, std::vector<BuiltPrompt>& built, std::map<std::size_t, prepare::Outcome> spoken)
      : bank_(bank), built_(built), spoken_(std::move(spoken)) {}

  // built[i] with its outcome, after every placeholder before it.
  void Pack(std::size_t i, prepare::Outcome& outcome) {
    PackPlaceholdersBefore(i);
    PackOne(i, outcome);
  }
  // The placeholders after the last recording.
  void Finish() { PackPlaceholdersBefore(built_.size()); }

 private:
  void PackPlaceholdersBefore(std::size_t end) {
    while (packed_ < end) PackOne(packed_, spoken_.at(packed_));
  }

  void PackOne(std::size_t i, prepare::Outcome& outcome) {
    BuiltPrompt& prompt = built_[i];
    prompt.sampleBytes = static_cast<std::uint32_t>(outcome.sampleBytes);
    prompt.clippedSamples =
        bank_.AddRecording(prompt.prompt.number, outcome.prepared.samples, PromptLabel(prompt.prompt));
    prompt.warnings.insert(prompt.warnings.end(), outcome.prepared.warnings.begin(), outcome.prepared.warnings.end());
    if (prompt.clippedSamples > 0)
      prompt.warnings.push_back(GainClipsWarning(prompt.prompt.name, prompt.clippedSamples));
    prepare::LetGoOfSamples(outcome.prepared);
    prompt.outcome = std::move(outcome);
    packed_ = i + 1;
  }

  VoiceBank& bank_;
  std::vector<BuiltPrompt>& built_;
  std::map<std::size_t, prepare::Outcome> spoken_;  // by index into built
  std::size_t packed_ = 0;                          // built[0, packed_) are in the bank
};

// Speaks the placeholders of plan in the language's voice, each kept by
// the budget as it is made; the outcomes by index into plan.built.
std::map<std::size_t, prepare::Outcome> SpeakPlaceholders(BuildPlan& plan, const BuildOptions& options,
                                                          BudgetKeeper& budget) {
  std::map<std::size_t, prepare::Outcome> spoken;
  if (plan.spoken.empty()) return spoken;
  const Voice voice = ResolveVoice(options.language, VoiceOf(options.voices, options.language));
  for (const std::size_t i : plan.spoken) {
    BuiltPrompt& built = plan.built[i];
    const std::string label = PromptLabel(built.prompt);
    prepare::Outcome outcome;
    outcome.input = "placeholder for " + label;
    outcome.prepared = prepare::PrepareBytes(SpeakPlaceholder(built.prompt.speech, options.language, voice, label),
                                             "placeholder for " + label, options.preparation);
    outcome.sampleBytes = outcome.prepared.samples.size();
    budget.Add(outcome);
    built.placeholder = true;
    built.voice = voice;
    built.warnings.push_back(built.prompt.name + " (" + std::to_string(built.prompt.number) +
                             ") is a spoken placeholder for " + Quoted(built.prompt.text) + ": its " +
                             LanguageOf(options.language).word + " recording is missing");
    spoken.emplace(i, std::move(outcome));
  }
  return spoken;
}

}  // namespace

BuildResult BuildBank(const PromptList& list, const BuildOptions& options) {
  prepare::CheckOptions(options.preparation);
  BuildPlan plan = PlanBuild(list, options);
  BudgetKeeper budget(options.preparation.rate);
  // Spoken before any recording is prepared: the speech engine runs in a
  // child process, which is not to be forked while the workers run.
  std::map<std::size_t, prepare::Outcome> spoken = SpeakPlaceholders(plan, options, budget);

  VoiceBank bank;
  bank.StartNewBank(LanguageOf(options.language).code, options.gain.value_or(DefaultGain(true)));
  NumberOrderPacker packer(bank, plan.built, std::move(spoken));
  std::size_t next = 0;
  prepare::PrepareAll(plan.files, options.preparation, [&](prepare::Outcome& outcome) {
    const std::size_t i = plan.recorded[next++];
    // A file that is no recording is the list's mistake: where it is named.
    if (!outcome.error.empty()) {
      throw prepare::EPrepareError(list.label + ":" + std::to_string(plan.built[i].prompt.line) + ":" +
                                   std::to_string(list.recordingColumn) + ": " + outcome.error);
    }
    budget.Add(outcome);
    packer.Pack(i, outcome);
  });
  packer.Finish();

  BuildResult result;
  const auto archive = bank.ArchiveBytes();
  result.archive.assign(archive.begin(), archive.end());
  result.prompts = std::move(plan.built);
  result.budget = budget.Budget();
  return result;
}

}  // namespace tamberlo::prompts
