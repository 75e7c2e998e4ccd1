#include "tamberlo/firmware_files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "c_names.h"
#include "c_text.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"

namespace tamberlo::prompts {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt's worth at a time.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t step = std::min<std::size_t>(bytes.size() - at, std::numeric_limits<uInt>::max());
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(step));
    at += step;
  }
  return static_cast<std::uint32_t>(crc);
}

void RefuseSameFiles(std::span<const RoleOfFile> outputs, std::span<const RoleOfFile> inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const RoleOfFile& input : inputs) {
      if (!SameFile(outputs[i].path, input.path)) continue;
      throw EWouldReplaceError("The " + outputs[i].role + " " + Quoted(EscapedAbsolutePath(outputs[i].path)) + " is " +
                               input.role + " " + Quoted(EscapedAbsolutePath(input.path)) + "; nothing was written");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (!SameFile(outputs[i].path, outputs[j].path)) continue;
      throw EWouldReplaceError("The " + outputs[j].role + " and the " + outputs[i].role + " are both " +
                               Quoted(EscapedAbsolutePath(outputs[i].path)) + "; nothing was written");
    }
  }
}

namespace {

// A path as a depfile holds it: '/' between the parts on every system (a
// '\' is an escape there), and escaped as GCC escapes it for Make, whose
// reading Ninja follows.
std::string DepfilePath(const std::filesystem::path& path) {
  const std::u8string generic = path.generic_u8string();
  const std::string text(generic.begin(), generic.end());
  if (text.find_first_of("\r\n") != std::string::npos || text.ends_with('\\')) {
    throw ELimitError(
        "The path " + Quoted(text) +
        " cannot be written in a depfile: no depfile can hold a line break in a name, nor a \\ at its end");
  }
  // A drive's colon ("C:/") is no separator to either reader.
  const std::size_t drive = path.has_root_name() && text.size() >= 2 && text[1] == ':' ? 1 : std::string::npos;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      // The backslashes before a blank are doubled, then one escapes it.
      for (std::size_t j = i; j > 0 && text[j - 1] == '\\'; --j) out += '\\';
      out += '\\';
    } else if (c == '#' || (c == ':' && i != drive)) {
      out += '\\';
    } else if (c == '$') {
      out += '$';
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string DepfileText(const std::filesystem::path& target, std::span<const std::filesystem::path> inputs) {
  std::string text = DepfilePath(target) + ":";
  for (const auto& input : inputs) text += " \\\n  " + DepfilePath(input);
  return text + "\n";
}

std::string CArrayName(const std::filesystem::path& file) {
  std::string name;
  for (const char8_t c : file.stem().u8string()) {
    const bool letterOrDigit = c < 0x80 && std::isalnum(static_cast<unsigned char>(c));
    // A run becomes one "_": "__" is reserved to the compiler, as is "_" and a capital first.
    if (!letterOrDigit && (name.empty() || name.back() == '_')) continue;
    name += letterOrDigit ? static_cast<char>(c) : '_';
  }
  if (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || !ReservedNameProblem(name).empty()) {
    name = "bank" + (name.empty() ? "" : "_" + name);
  }
  return name;
}

std::string CArraySource(std::span<const std::uint8_t> archive, const std::string& name, const CArrayOrigin& origin) {
  const std::string alignment = std::to_string(kCArrayAlignment);
  std::string text = "/* The voice bank" + (origin.archiveName.empty() ? "" : " " + CommentText(origin.archiveName)) +
                     " as a C array, byte for byte, made by " + CommentText(origin.madeBy) + "; do not edit. */\n\n";
  text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
  text += "extern const unsigned char " + name + "[];\n";
  text += "extern const unsigned long " + name + "_size; /* bytes */\n";
  text += "extern const unsigned long " + name + "_crc32; /* of its bytes, as zlib's crc32() computes it */\n";
  if (origin.promptsHash) {
    text += "extern const unsigned long " + name + "_prompts_hash; /* TAMBERLO_PROMPT_HASH of the list's header */\n";
  }
  text += "\n#if defined(__cplusplus) && __cplusplus >= 201103L\nalignas(" + alignment +
          ")\n#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n_Alignas(" + alignment +
          ")\n#elif defined(__GNUC__)\n__attribute__((aligned(" + alignment +
          ")))\n#elif defined(_MSC_VER)\n__declspec(align(" + alignment + "))\n#endif\n";
  text += "const unsigned char " + name + "[" + std::to_string(archive.size()) + "] = {";
  static constexpr char kDigits[] = "0123456789abcdef";
  text.reserve(text.size() + archive.size() * 5 + archive.size() / 16 * 3 + 512);
  for (std::size_t i = 0; i < archive.size(); ++i) {
    text += i % 16 == 0 ? "\n  " : "";
    text += "0x";
    text += kDigits[archive[i] >> 4];
    text += kDigits[archive[i] & 0xF];
    if (i + 1 < archive.size()) text += ',';
  }
  text += "\n};\n";
  text += "const unsigned long " + name + "_size = " + std::to_string(archive.size()) + "UL;\n";
  text += "const unsigned long " + name + "_crc32 = " + HexConstant(Crc32(archive)) + ";\n";
  if (origin.promptsHash)
    text += "const unsigned long " + name + "_prompts_hash = " + HexConstant(*origin.promptsHash) + ";\n";
  text += "\n#ifdef __cplusplus\n}\n#endif\n";
  return text;
}

void RefuseTooLarge(std::uint64_t archiveBytes, std::uint64_t maxBytes, const std::optional<prepare::Budget>& budget) {
  if (archiveBytes <= maxBytes) return;
  std::string message = "The archive would be " + std::to_string(archiveBytes) + " bytes, more than the " +
                        std::to_string(maxBytes) + " of --max-bytes";
  if (maxBytes < kDataStart) {
    message += ", which cannot hold even the header and index (" + std::to_string(kDataStart) + " bytes)";
  } else if (budget) {
    prepare::Budget partition = *budget;
    partition.limit = maxBytes - kDataStart;
    if (const std::uint32_t rate = partition.HighestFittingRate()) {
      message += "; at " + std::to_string(rate) + " Hz its samples would fit";
    } else {
      message += "; at no rate would its samples fit";
    }
  } else {
    message += "; prepared at a lower rate (--rate) the recordings would take less";
  }
  throw ELimitError(message + "; nothing was written");
}

void StageFirmwareFiles(FileBatch& batch, const FirmwareOutputs& outputs, const std::filesystem::path& archive,
                        std::span<const std::uint8_t> bytes, std::span<const std::filesystem::path> inputs,
                        const CArrayOrigin& origin) {
  const auto asBytes = [](const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  if (outputs.depfile) batch.Add(*outputs.depfile, asBytes(DepfileText(archive, inputs)));
  if (outputs.cArray) batch.Add(*outputs.cArray, asBytes(CArraySource(bytes, CArrayName(*outputs.cArray), origin)));
}

}  // namespace tamberlo::prompts
