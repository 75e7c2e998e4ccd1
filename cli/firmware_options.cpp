/*
 * Adds the options for a firmware build's extra outputs and size limit to a command. During the
 * parse their callbacks write into the caller's FirmwareOutputs, which is held by reference and so
 * must outlive the parse. An option that is not given leaves its field untouched. CLI11 runs the
 * checks before the callback, so a refused value never reaches a field.
 */
#include "firmware_options.h"

#include "options.h"
#include "output.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {
namespace {

// A file, never standard output, which the archive alone may take.
CLI::Validator AFileNotStandardOutput() {
  // CLI11 takes an empty result as accepted and any other text as the reason for refusal. The
  // whole text is compared, so "-" is refused while "./-" passes.
  return CLI::Validator(
      [](const std::string& text) {
        return text == kStandardOutput ? std::string(
                                             "- is standard output, which is the archive's (-o -); give a "
                                             "file (./- for a file named -)")
                                       : std::string();
      },
      "", "");
}

}  // namespace

void AddFirmwareOptions(CLI::App& command, prompts::FirmwareOutputs& outputs) {
  command
      .add_option_function<std::string>(
          "--depfile", [&outputs](const std::string& text) { outputs.depfile = PathArgument(text); },
          "Also write a Make rule naming every file that went into the archive (as a compiler's depfile, which "
          "Make and Ninja read), so that a build remakes the bank exactly when one of them changes")
      ->check(NamesSomething())
      ->check(AFileNotStandardOutput())
      ->type_name("FILE.d");
  command
      .add_option_function<std::string>(
          "--c-array", [&outputs](const std::string& text) { outputs.cArray = PathArgument(text); },
          "Also write the archive as C source: const unsigned char NAME[] (NAME from the file's name), aligned, with "
          "NAME_size and NAME_crc32 (zlib's CRC-32), for C89 to C11 and C++98 and later")
      ->check(NamesSomething())
      ->check(AFileNotStandardOutput())
      ->type_name("FILE.c");
  command
      .add_option_function<std::string>(
          "--max-bytes",
          [&outputs](const std::string& text) {
            // The check below has already run, so only text that TextProblem accepted is converted
            // here.
            outputs.maxBytes = static_cast<std::uint64_t>(kPartitionBytesRange.FromText(text));
          },
          "Refuse, writing nothing, an archive larger than N bytes (the device's partition), naming the rate at "
          "which it would fit (" +
              kPartitionBytesRange.Text() + ")")
      ->check(CLI::Validator([](std::string& text) { return kPartitionBytesRange.TextProblem(text); }, "", ""))
      ->type_name("N");
}

}  // namespace tamberlo::cli
