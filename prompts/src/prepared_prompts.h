#pragma once

// The one way build and status make a prompt's samples: placeholders
// spoken side by side and prepared, recordings prepared, each taken from
// the cache when it holds them and kept there when it does not.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "prepared_cache.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/prompt_cache.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"

namespace tamberlo::prompts {

// The cache options choose, or none; a folder that cannot be found is
// done without, and why is its problem.
struct ChosenCache {
  std::unique_ptr<PreparedCache> cache;
  std::string problem;
  // The problem to warn of once: finding the folder, or using it.
  std::string Warning() const { return cache ? cache->Problem() : problem; }
};
ChosenCache ChooseCache(const CacheOptions& options);

// ResolveVoice, with the voices offered taken from cache when it holds
// them, and kept there when it does not; without a cache, ResolveVoice.
Voice ResolveVoice(std::uint8_t language, const Voice& voice, PreparedCache* cache);

struct PlaceholderOutcome {
  prepare::Outcome outcome;  // input names the placeholder; error: why it could not be spoken or prepared
  bool silent = false;       // every sample the zero level, or none at all
  bool cached = false;       // taken from the cache
};

// Speaks and prepares the placeholder of every one of prompts (what its
// speech says) in language with voice (from ResolveVoice), as many side by
// side as there are processors. Hands each to onReady with its index, in
// the order of prompts, on the calling thread; what onReady throws stops
// the rest and is thrown on. It forks: call it while no other thread runs.
void SpeakAndPrepare(std::span<const Prompt> prompts, std::uint8_t language, const Voice& voice,
                     const prepare::Options& options, PreparedCache* cache,
                     const std::function<void(std::size_t, PlaceholderOutcome&)>& onReady);

struct RecordingOutcome {
  prepare::Outcome outcome;  // as PrepareAll gives it
  bool cached = false;
};

// Prepares every file as PrepareAll does, handing each to onReady with
// its index in the order of files.
void PrepareRecordings(std::span<const std::filesystem::path> files, const prepare::Options& options,
                       PreparedCache* cache, const std::function<void(std::size_t, RecordingOutcome&)>& onReady);

}  // namespace tamberlo::prompts
