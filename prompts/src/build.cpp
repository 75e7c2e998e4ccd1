// build: a bank, its header, its depfile and its C array from a prompt
// list, written all or none, never over an input.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "prompt_label.h"
#include "tamberlo/files.h"
#include "tamberlo/firmware_header.h"
#include "tamberlo/list_build.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/version.h"

namespace tamberlo::prompts {
namespace {

// What a build's outputs must not be: one another, the list, or a
// recording it reads.
void RefuseOutputsOverInputs(const BuildRequest& request, const PromptList& list) {
  std::vector<RoleOfFile> inputs = {{request.list, "the prompt list"}};
  for (const Prompt& prompt : list.prompts) {
    if (!prompt.recording.empty())
      inputs.push_back({list.folder / prompt.recording, "the recording of " + PromptLabel(prompt)});
  }
  std::vector<RoleOfFile> outputs;
  const auto add = [&](const std::optional<std::filesystem::path>& output, const char* role) {
    if (output) outputs.push_back({*output, role});
  };
  add(request.archive, "archive");
  add(request.header, "header");
  add(request.firmware.depfile, "depfile");
  add(request.firmware.cArray, "C array");
  RefuseSameFiles(outputs, inputs);
}

// What went into the bank, as the depfile names it: the list and every
// recording it takes.
std::vector<std::filesystem::path> BankInputs(const BuildRequest& request, const PromptList& list) {
  std::vector<std::filesystem::path> inputs = {request.list};
  for (const Prompt& prompt : list.prompts) {
    if (!prompt.recording.empty()) inputs.push_back(list.folder / prompt.recording);
  }
  return inputs;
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
  if (request.firmware.depfile && !request.archive) {
    throw Exception("A depfile names the archive's file as its target: the archive needs one");
  }
  const PromptList list = ReadPromptList(request.list, request.options.language);
  RefuseOutputsOverInputs(request, list);
  std::string header;
  if (request.header || request.headerText) {
    const std::filesystem::path name =
        request.header ? *request.header : request.list.filename().replace_extension(".h");
    header = FirmwareHeader(list, HeaderGuard(name), EscapedName(request.list.filename()));
  }
  BuildResult result = BuildBank(list, request.options);
  if (const auto& maxBytes = request.firmware.maxBytes) {
    RefuseTooLarge(result.archive.size(), *maxBytes, result.budget);
    result.budget.limit = std::min<std::uint64_t>(result.budget.limit, *maxBytes - kDataStart);
  }
  if (request.beforeWriting) request.beforeWriting(result);
  result.header = header;
  // Staged side by side and named together, so that an output that cannot
  // be written leaves the old archive in place too.
  FileBatch batch;
  if (request.archive) batch.Add(*request.archive, result.archive);
  if (request.header && !AlreadyHolds(*request.header, header)) {
    batch.Add(*request.header, std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
    result.headerWritten = true;
  }
  const CArrayOrigin origin{request.archive ? EscapedName(request.archive->filename()) : std::string(),
                            std::string(kCommandLineName) + " build " + EscapedName(request.list.filename()) + " (" +
                                LanguageOf(request.options.language).word + ")",
                            PromptsHash(list)};
  StageFirmwareFiles(batch, request.firmware, request.archive.value_or(std::filesystem::path()), result.archive,
                     BankInputs(request, list), origin);
  if (!request.archive && request.deliverArchive) request.deliverArchive(result.archive);
  batch.Commit();
  return result;
}

}  // namespace tamberlo::prompts
