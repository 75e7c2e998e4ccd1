// build: a bank and its header from a prompt list, written both or
// neither, never over an input.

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

namespace tamberlo::prompts {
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
        throw EWouldReplaceError("The " + what + " " + Quoted(EscapedAbsolutePath(*output)) + " is " + name + " " +
                                 Quoted(EscapedAbsolutePath(input)) + "; nothing was written");
      }
    }
  };
  check(request.archive, "archive");
  check(request.header, "header");
  if (request.archive && request.header && SameFile(*request.archive, *request.header)) {
    throw EWouldReplaceError("The archive and the header are both " + Quoted(EscapedAbsolutePath(*request.archive)) +
                             "; nothing was written");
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
    header = FirmwareHeader(list, HeaderGuard(name), EscapedName(request.list.filename()));
  }
  BuildResult result = BuildBank(list, request.options);
  if (request.beforeWriting) request.beforeWriting(result);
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
