// A bank from a prompt list: the work planned in number order, every
// placeholder spoken and every recording prepared (or taken from the
// cache) within the bank's budget, and each packed in number order as it
// arrives.

#include <algorithm>
#include <map>
#include <optional>

#include "prepared_prompts.h"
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
  for (const Prompt& prompt : list.prompts) plan.built.push_back({prompt, false, {}, false, {}, 0, 0, prompt.warnings});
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

// What the user is told of a placeholder: that it is no recording, and
// when it says nothing at all.
std::string PlaceholderWarning(const Prompt& prompt, std::uint8_t language, bool silent) {
  std::string warning = prompt.name + " (" + std::to_string(prompt.number) + ") is a spoken placeholder for " +
                        Quoted(prompt.text) + ": its " + LanguageOf(language).word + " recording is missing";
  if (silent) {
    warning += ", and it comes out as pure silence (the speech engine says nothing for " + Quoted(prompt.speech) + ")";
  }
  return warning;
}

// Speaks and prepares the placeholders of plan in the language's voice,
// side by side, each kept by the budget in number order; the outcomes by
// index into plan.built.
std::map<std::size_t, prepare::Outcome> SpeakPlaceholders(BuildPlan& plan, const BuildOptions& options,
                                                          BudgetKeeper& budget, PreparedCache* cache) {
  std::map<std::size_t, prepare::Outcome> spoken;
  if (plan.spoken.empty()) return spoken;
  const Voice voice = ResolveVoice(options.language, VoiceOf(options.voices, options.language), cache);
  std::vector<Prompt> prompts;
  for (const std::size_t i : plan.spoken) prompts.push_back(plan.built[i].prompt);
  SpeakAndPrepare(prompts, options.language, voice, options.preparation, cache,
                  [&](std::size_t s, PlaceholderOutcome& made) {
                    if (!made.outcome.error.empty()) throw EPromptListError(made.outcome.error);
                    budget.Add(made.outcome);
                    BuiltPrompt& built = plan.built[plan.spoken[s]];
                    built.placeholder = true;
                    built.voice = voice;
                    built.cached = made.cached;
                    built.warnings.push_back(PlaceholderWarning(built.prompt, options.language, made.silent));
                    spoken.emplace(plan.spoken[s], std::move(made.outcome));
                  });
  return spoken;
}

}  // namespace

BuildResult BuildBank(const PromptList& list, const BuildOptions& options) {
  prepare::CheckOptions(options.preparation);
  BuildPlan plan = PlanBuild(list, options);
  BudgetKeeper budget(options.preparation.rate);
  const ChosenCache chosen = ChooseCache(options.cache);
  // Spoken before any recording is prepared: the speaking processes are
  // forked, which is not to be done while the workers run.
  std::map<std::size_t, prepare::Outcome> spoken = SpeakPlaceholders(plan, options, budget, chosen.cache.get());

  VoiceBank bank;
  bank.StartNewBank(LanguageOf(options.language).code, options.gain.value_or(DefaultGain(true)));
  NumberOrderPacker packer(bank, plan.built, std::move(spoken));
  PrepareRecordings(plan.files, options.preparation, chosen.cache.get(), [&](std::size_t r, RecordingOutcome& made) {
    const std::size_t i = plan.recorded[r];
    // A file that is no recording is the list's mistake: where it is named.
    if (!made.outcome.error.empty()) {
      throw prepare::EPrepareError(list.label + ":" + std::to_string(plan.built[i].prompt.line) + ":" +
                                   std::to_string(list.recordingColumn) + ": " + made.outcome.error);
    }
    budget.Add(made.outcome);
    plan.built[i].cached = made.cached;
    packer.Pack(i, made.outcome);
  });
  packer.Finish();
  if (chosen.cache) chosen.cache->Trim();

  BuildResult result;
  const auto archive = bank.ArchiveBytes();
  result.archive.assign(archive.begin(), archive.end());
  result.prompts = std::move(plan.built);
  result.budget = budget.Budget();
  result.cacheWarning = chosen.Warning();
  return result;
}

}  // namespace tamberlo::prompts
