// tamberlo-cli at the edges a careless or unlucky user reaches: numbers
// written every way, names that lead to one file, outputs that cannot both
// be written, and mistakes that must be named for what they are.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"
#include "scratch_mount.h"
#include "sound_server.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::ReadText;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteText;

// The match is exact in case and punctuation, so rewording a message in the program breaks each
// row here that quotes it.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads four bytes, lowest first: 80 3E 00 00 gives 0x3E80, which is 16000. at() throws on a file
// that is too short, so a truncated output fails the test instead of being read past its end. The
// top byte is cast before its shift because a byte promoted to int and shifted by 24 could run
// into the sign bit.
std::uint32_t Le32(const Bytes& bytes, std::size_t at) {
  return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// Entry number's sample count in an archive.
std::uint32_t EntryLength(const Bytes& archive, int number) {
  // Entries are 8 bytes each and start at byte 16, so entry 1 starts at 24 and its count at 28.
  // UnpackArgs writes its entry by the same arithmetic.
  const std::size_t at = 16 + 8 * static_cast<std::size_t>(number);
  // The count has three bytes, lowest first. The entry's eighth byte is no part of it: UnpackArgs
  // leaves 0xFF there, which would turn its count of 2 into a huge number if it were read as well.
  return archive.at(at + 4) | archive.at(at + 5) << 8 | archive.at(at + 6) << 16;
}

// Half a second of a 440 Hz tone at 44.1 kHz.
Bytes HalfSecondTone() {
  // 22050 samples at 44100 Hz are exactly half a second, and RateOfArchiveEntry doubles a count on
  // the strength of that. The peak of 0.5 matters too: the test of a clipping gain reckons with a
  // half-scale tone. Changing either number means changing those tests.
  std::vector<double> levels;
  for (int i = 0; i < 22050; ++i) levels.push_back(0.5 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
  return testing::Wav16(levels, 44100);
}

// A folder for one test, holding one recording and a prompt list whose only row names that same
// recording. Packing the folder and building the list therefore start from the same sound, and
// both put it at number 1.
class Workspace {
 public:
  Workspace() : cwd_(work_.path()) {
    std::filesystem::create_directory(work_ / "rec");
    WriteFile(work_ / "rec" / "1.wav", HalfSecondTone());
    WriteText(work_ / "list.csv", "number,name,english,english_text\n1,TONE,rec/1.wav,Tone\n");
  }
  // The runner keeps its own stdout and stderr files in this folder, so a test that lists the
  // whole folder has to count them in.
  Outcome Run(const std::vector<std::string>& args) { return RunCli(args, work_.path()); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return work_ / name; }
  // The same place as operator/ gives, as a string for an argument list; operator/ is for the
  // checks made on the file system.
  std::string At(const std::string& name) const { return (work_ / name).string(); }

 private:
  // Must stay declared before cwd_: members are constructed in this order, and cwd_ is initialised
  // from this one's path. They are destroyed in reverse, so cwd_ is gone before the folder object
  // is.
  TempDir work_;
  testing::WorkingDirectory cwd_;
};

// The rate a subcommand wrote, read from what it wrote: a WAV header's rate
// field, or the samples half a second became.
struct RateCommand {
  // Becomes part of a generated test name, where GoogleTest takes only letters, digits and
  // underscores, and needs each full name to be unique.
  const char* label;
  // May write input files into the workspace as well as naming them, as UnpackArgs does, so it has
  // to be called on the workspace the run will use, and before the run.
  std::vector<std::string> (*args)(const Workspace& w);
  std::uint32_t (*writtenRate)(const Workspace& w);  // 0: nothing written
};
// GoogleTest finds this by its name and argument types when it prints a parameter. Without it a
// failure would show the struct as raw bytes, which are mostly pointers.
void PrintTo(const RateCommand& c, std::ostream* os) { *os << c.label; }

// In a WAV file whose fmt chunk comes first, the rate is at byte 24: 12 bytes of RIFF header, 8 of
// chunk header, then 2 each for the format and the channel count. A missing file gives 0, which is
// how the refused cases see that nothing was written.
std::uint32_t RateOfPrepared(const Workspace& w) {
  if (!std::filesystem::exists(w / "out" / "1.wav")) return 0;
  return Le32(ReadFile(w / "out" / "1.wav"), 24);
}
// The rate is worked out from the entry's length: at 16000 Hz half a second is 8000 samples, and
// twice that is 16000. This holds only while the tone keeps its full length; one sample trimmed or
// padded shifts the result by 2.
std::uint32_t RateOfArchiveEntry(const Workspace& w) {
  if (!std::filesystem::exists(w / "bank.tb")) return 0;
  return 2 * EntryLength(ReadFile(w / "bank.tb"), 1);  // half a second of it
}
// Here the rate has to come from the WAV header. The archive being unpacked holds two samples
// whatever the rate, so a length would say nothing.
std::uint32_t RateOfUnpacked(const Workspace& w) {
  if (!std::filesystem::exists(w / "un" / "1.wav")) return 0;
  return Le32(ReadFile(w / "un" / "1.wav"), 24);
}

// None of these argument lists holds --rate: the tests append it with the text they are trying.
std::vector<std::string> PrepareArgs(const Workspace& w) { return {"prepare", w.At("rec"), "-o", w.At("out")}; }
std::vector<std::string> PackArgs(const Workspace& w) { return {"pack", w.At("rec"), "-o", w.At("bank.tb")}; }
// Unlike pack, build needs --language: it names the column of list.csv that holds the recording.
std::vector<std::string> BuildArgs(const Workspace& w) {
  return {"build", w.At("list.csv"), "-o", w.At("bank.tb"), "--language", "english"};
}
// An archive with entry 1 holding two samples, unpacked.
std::vector<std::string> UnpackArgs(const Workspace& w) {
  // 2064 bytes are the 16 before the entries and 256 entries of 8. All of it starts as 0xFF, and
  // only the first byte and entry 1 are then overwritten.
  Bytes archive(2064, 0xFF);
  archive[0] = 1;
  const Bytes entry = {0x10, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF};
  // 24 is 16 + 8 * 1, the place where EntryLength looks for entry 1. The bytes copied here carry a
  // sample count of 2, which has to agree with the two samples appended next.
  std::copy(entry.begin(), entry.end(), archive.begin() + 24);
  // The samples go straight after the table, at bytes 2064 and 2065. Any change to the table's
  // size would move them.
  archive.push_back(100);
  archive.push_back(200);
  WriteFile(w / "plain.tb", archive);
  return {"unpack", w.At("plain.tb"), w.At("un")};
}

// Each row pairs a subcommand with the reader that knows its output. pack and build share one
// reader because both write bank.tb. With the 14 number texts below, the four rows make 56 tests.
const RateCommand kRateCommands[] = {
    {"prepare", PrepareArgs, RateOfPrepared},
    {"pack", PackArgs, RateOfArchiveEntry},
    {"build", BuildArgs, RateOfArchiveEntry},
    {"unpack", UnpackArgs, RateOfUnpacked},
};

struct NumberCase {
  const char* label;
  const char* text;
  std::uint32_t rate;   // what the text means; 0: refused
  const char* refusal;  // part of the message when refused
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.label; }

// Each test gets one subcommand and one text, so a subcommand that read its rate in a way of its
// own would fail under its own name.
class RateTextTest : public ::testing::TestWithParam<std::tuple<RateCommand, NumberCase>> {};

// Every integer option reads decimal, whatever its text looks like.
TEST_P(RateTextTest, MeansWhatADecimalReaderMeans) {
  const auto& [command, number] = GetParam();
  Workspace w;
  std::vector<std::string> args = command.args(w);
  // The text is passed as an argument of its own rather than as --rate=text. So -16000 reaches the
  // program looking like an option, and the empty text arrives as an empty argument.
  args.insert(args.end(), {"--rate", number.text});
  const Outcome run = w.Run(args);
  // A refusal has to end with 2, the code expected here for a mistake on the command line, and
  // name the option at fault. The last check matters as much: a run that complained but still
  // wrote its output would fail on it.
  if (number.rate == 0) {
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "--rate")) << run.err;
    EXPECT_TRUE(Contains(run.err, number.refusal)) << run.err;
    EXPECT_EQ(command.writtenRate(w), 0u);
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(command.writtenRate(w), number.rate);
}

// Names come out like pack_plus_sign. Several refused or tricky texts were given values that would
// show a wrong reader: 0x3E80 is 16000 in hexadecimal and 16e3 is 16000 to a floating-point
// reader, so both would look fine if accepted, while 016000 read as octal would give 7168. In the
// last row the text holds a real tab, but the message must show the four characters \x09.
INSTANTIATE_TEST_SUITE_P(
    EveryIntegerOption, RateTextTest,
    ::testing::Combine(::testing::ValuesIn(kRateCommands),
                       ::testing::Values(NumberCase{"plain", "16000", 16000, ""},
                                         NumberCase{"leading_zero_is_not_octal", "016000", 16000, ""},
                                         NumberCase{"many_leading_zeros", "0000016000", 16000, ""},
                                         NumberCase{"plus_sign", "+16000", 16000, ""},
                                         NumberCase{"blank_before", " 16000", 16000, ""},
                                         NumberCase{"blank_after", "16000 ", 16000, ""},
                                         NumberCase{"hexadecimal", "0x3E80", 0, "'0x3E80' is not a number"},
                                         NumberCase{"decimal_point", "16000.0", 0, "whole number of Hz, not 16000.0"},
                                         NumberCase{"exponent", "16e3", 0, "whole number of Hz, not 16e3"},
                                         NumberCase{"decimal_comma", "16000,0", 0, "'16000,0' is not a number"},
                                         NumberCase{"negative", "-16000", 0, ""},
                                         NumberCase{"empty", "", 0, "'' is not a number"},
                                         NumberCase{"blank_inside", "16 000", 0, "'16 000' is not a number"},
                                         NumberCase{"tab_after", "16000\t", 0, "'16000\\x09' is not a number"})),
    [](const auto& info) { return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label; });

struct RangeCase {
  const char* label;
  std::vector<std::string> (*args)(const Workspace& w);
  // Also looked for in the message, directly before " Hz is outside", so it has to be written just
  // as the program echoes it.
  const char* text;
  bool accepted;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.label; }

class RateRangeTest : public ::testing::TestWithParam<RangeCase> {};

// unpack writes any rate a WAV header can hold; preparation takes only
// rates that leave something of speech.
TEST_P(RateRangeTest, IsTheSubcommandsOwn) {
  Workspace w;
  std::vector<std::string> args = GetParam().args(w);
  args.insert(args.end(), {"--rate", GetParam().text});
  const Outcome run = w.Run(args);
  // For an accepted rate only the exit code is checked; that the rate written is the rate asked
  // for is RateTextTest's business.
  EXPECT_EQ(run.exitCode, GetParam().accepted ? 0 : 2) << run.err;
  if (!GetParam().accepted) {
    EXPECT_TRUE(Contains(run.err, std::string(GetParam().text) + " Hz is outside")) << run.err;
  }
}

// The rows stand in pairs on either side of a limit: 0 and 1, 999 and 1000, 192000 and 192001,
// 4294967295 and 4294967296. The rate field of a WAV header has 32 bits, so 4294967295 is the
// largest it holds. One more would wrap to 0 there, and the message must still show the number as
// the user wrote it.
INSTANTIATE_TEST_SUITE_P(Limits, RateRangeTest,
                         ::testing::Values(RangeCase{"unpack_500", UnpackArgs, "500", true},
                                           RangeCase{"unpack_999", UnpackArgs, "999", true},
                                           RangeCase{"unpack_1", UnpackArgs, "1", true},
                                           RangeCase{"unpack_4294967295", UnpackArgs, "4294967295", true},
                                           RangeCase{"unpack_0", UnpackArgs, "0", false},
                                           RangeCase{"unpack_4294967296", UnpackArgs, "4294967296", false},
                                           RangeCase{"prepare_999", PrepareArgs, "999", false},
                                           RangeCase{"prepare_1000", PrepareArgs, "1000", true},
                                           RangeCase{"prepare_192000", PrepareArgs, "192000", true},
                                           RangeCase{"prepare_192001", PrepareArgs, "192001", false}),
                         testing::CaseLabel());

// Every other number a user writes goes through the same reader as the
// rate: the list's number cell, play's entry and prompt, the channel and a
// voice's speed each take a sign, leading zeros and blanks around the
// number, and refuse what is no whole decimal number.
struct NumberReader {
  const char* label;
  const char* number;  // the number every text below writes, "N" in them
  // Runs the program with text where the number goes; true when it took it.
  bool (*took)(Workspace& w, const std::string& text, std::string& said);
};
void PrintTo(const NumberReader& r, std::ostream* os) { *os << r.label; }

// The text goes into the cell without quotes, so its sign and blanks reach the reader as written;
// a text with a comma would split the cell. Entry 5 is looked up because 5 is the number this
// reader has in the suite below, and the two must change together. The bank is read only after a
// successful exit, since otherwise there may be none.
bool ListNumberCell(Workspace& w, const std::string& text, std::string& said) {
  WriteText(w / "numbered.csv", "number,name,english\n" + text + ",TONE,rec/1.wav\n");
  const Outcome run = w.Run({"build", w.At("numbered.csv"), "-o", w.At("bank.tb"), "--language", "english"});
  said = run.err;
  return run.exitCode == 0 && EntryLength(ReadFile(w / "bank.tb"), 5) > 0;
}
// No sound server: a choice play takes gets as far as the sound output.
bool PlayedChoice(Workspace& w, const std::vector<std::string>& args, std::string& said) {
  // No test puts a socket at this path, so play cannot find a server there. It has to be set
  // before the run for the program to see it.
  testing::SetEnvironment("PULSE_SERVER", testing::PulseServerAt(w / "nothing.sock"));
  const Outcome run = w.Run(args);
  said = run.err;
  // Exit code 1 alone could mean some other failure. The message shows that play got past reading
  // the number and stopped only at the sound output.
  return run.exitCode == 1 && Contains(run.err, "There is no sound output");
}
// Packs the folder first so that entry 1 exists for the number to pick. The two dashes end the
// options: without them a text such as -1 would be judged as an option and not as a number.
bool PlayBankEntry(Workspace& w, const std::string& text, std::string& said) {
  if (w.Run({"pack", w.At("rec"), "-o", w.At("bank.tb"), "-q"}).exitCode != 0) return false;
  return PlayedChoice(w, {"play", w.At("bank.tb"), "--", text}, said);
}
// As with a bank, but the number picks a row of the list by its number cell, and --language says
// which column to play.
bool PlayListPrompt(Workspace& w, const std::string& text, std::string& said) {
  return PlayedChoice(w, {"play", w.At("list.csv"), "--language", "english", "--", text}, said);
}
// Uses a recording with two channels, so that channel 2, this reader's number, exists. The 2 in
// the file's name has nothing to do with the channel. The caller must have made the folder stereo.
bool Channel(Workspace& w, const std::string& text, std::string& said) {
  WriteFile(w / "stereo" / "2.wav", testing::Wav16(std::vector<double>(800, 0.25), 8000, 2));
  const Outcome run = w.Run({"prepare", w.At("stereo"), "-o", w.At("out"), "--channel", text});
  said = run.err;
  return run.exitCode == 0 && std::filesystem::exists(w / "out" / "2.wav");
}
// The value has the form english=,160, with nothing before the comma and the speed after it.
// status writes no file that could be checked here, so the exit code alone tells whether the speed
// was taken.
bool VoiceSpeed(Workspace& w, const std::string& text, std::string& said) {
  const Outcome run = w.Run({"status", w.At("list.csv"), "--voice", "english=," + text});
  said = run.err;
  return run.exitCode == 0;
}

struct NumberText {
  const char* label;
  const char* text;  // N stands for the reader's number
  bool taken;
};
void PrintTo(const NumberText& t, std::ostream* os) { *os << t.label; }

class NumberReaderTest : public ::testing::TestWithParam<std::tuple<NumberReader, NumberText>> {};

// Puts the reader's own number into the text and compares the program's answer with the one
// expected for that way of writing, whichever reader it is.
TEST_P(NumberReaderTest, FollowsTheOneRule) {
  const auto& [reader, written] = GetParam();
  std::string text = written.text;
  // Only the first N is replaced, so 00N becomes 00160 for a speed and 005 for a list cell. Every
  // text must contain an N: without one, find returns npos and replace throws.
  text.replace(text.find('N'), 1, reader.number);
  Workspace w;
  // Made for every reader, though only Channel puts a file in it.
  std::filesystem::create_directory(w / "stereo");
  std::string said;
  EXPECT_EQ(reader.took(w, text, said), written.taken) << "'" << text << "': " << said;
}

// Five readers and ten ways of writing make 50 tests. N.0 and Ne0 are whole numbers by value and
// are refused all the same: the rule is about how the number is written. The last text ends in the
// two UTF-8 bytes of an Arabic-Indic digit, which must not count as a decimal digit.
INSTANTIATE_TEST_SUITE_P(
    OneRule, NumberReaderTest,
    ::testing::Combine(::testing::Values(NumberReader{"list_number_cell", "5", ListNumberCell},
                                         NumberReader{"play_bank_entry", "1", PlayBankEntry},
                                         NumberReader{"play_list_prompt", "1", PlayListPrompt},
                                         NumberReader{"channel", "2", Channel},
                                         NumberReader{"voice_speed", "160", VoiceSpeed}),
                       ::testing::Values(NumberText{"plain", "N", true}, NumberText{"plus_sign", "+N", true},
                                         NumberText{"leading_zeros", "00N", true},
                                         NumberText{"blanks_around", " N ", true},
                                         NumberText{"decimal_point", "N.0", false},
                                         NumberText{"exponent", "Ne0", false}, NumberText{"hexadecimal", "0xN", false},
                                         NumberText{"negative", "-N", false}, NumberText{"a_letter_after", "Nx", false},
                                         NumberText{"arabic_indic_digit_after", "N\xd9\xa5", false})),
    [](const auto& info) { return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label; });

using Args = std::vector<std::string>;

#ifndef _WIN32
// A name longer than the file system takes is named as too long by every
// subcommand that opens one, as the system words it, never as missing.
// (Windows itself calls such a name not found.)
struct LongNameCase {
  const char* label;
  std::vector<std::string> (*args)(const Workspace& w, const std::string& tooLong);
  int exitCode = 1;  // diff, as cmp, says 2 for a bank it cannot read
};
void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.label; }

class LongNameTest : public ::testing::TestWithParam<LongNameCase> {};

// Asks inspect first how the system words the failure, then expects the same wording from the
// subcommand under test. No fixed text is needed, so the test does not depend on the C library's
// phrasing.
TEST_P(LongNameTest, IsSaidToBeTooLong) {
  Workspace w;
  // With its ending the name has 303 characters; the usual Linux file systems take 255 bytes.
  const std::string tooLong = w.At(std::string(300, 'a') + ".tb");
  const Outcome reference = w.Run({"inspect", tooLong});
  // An assertion that stops the test, because the next line cuts its text out of this message.
  ASSERT_EQ(reference.exitCode, 1) << reference.err;
  // Takes what follows the last closing quote, full stop and blank; the 3 skips those three
  // characters. The message thus has to end with the quoted name and then the reason. If the mark
  // were not found, npos + 3 would wrap round to 2 and nearly the whole message would be taken as
  // the reason.
  const std::string reason = reference.err.substr(reference.err.rfind("\". ") + 3);
  const Outcome run = w.Run(GetParam().args(w, tooLong));
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_TRUE(Contains(run.err, reason)) << reason << "\n" << run.err;
  EXPECT_FALSE(Contains(run.err, "does not exist")) << run.err;
}

INSTANTIATE_TEST_SUITE_P(EveryOpener, LongNameTest,
                         ::testing::Values(LongNameCase{"play_a_bank",
                                                        [](const Workspace&, const std::string& name) {
                                                          return Args{"play", name, "1"};
                                                        }},
                                           LongNameCase{"play_a_recording",
                                                        [](const Workspace&, const std::string& name) {
                                                          // Swaps the three characters of .tb for .wav, so
                                                          // that play is given a recording's name instead of a
                                                          // bank's. At 304 characters it is still too long.
                                                          return Args{"play", name.substr(0, name.size() - 3) + ".wav"};
                                                        }},
                                           LongNameCase{"unpack",
                                                        [](const Workspace& w, const std::string& name) {
                                                          return Args{"unpack", name, w.At("un")};
                                                        }},
                                           LongNameCase{"diff",
                                                        [](const Workspace&, const std::string& name) {
                                                          // The same unreadable name stands on both sides, so
                                                          // it does not matter which one is opened first.
                                                          return Args{"diff", name, name};
                                                        },
                                                        2}),
                         testing::CaseLabel());

#endif

struct MessageCase {
  const char* label;
  // A lambda in a row must capture nothing, or it will not convert to this function pointer;
  // whatever it needs comes from the workspace.
  std::vector<std::string> (*args)(const Workspace& w);
  int exitCode;
  std::vector<std::string> parts;  // each in the error output
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.label; }

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

// Every row must leave both outputs unwritten, whichever of the two its subcommand would make. No
// row may therefore create out or bank.tb itself while building its arguments.
TEST_P(MessageTest, NamesTheMistake) {
  Workspace w;
  const Outcome run = w.Run(GetParam().args(w));
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  for (const std::string& part : GetParam().parts) EXPECT_TRUE(Contains(run.err, part)) << part << "\n" << run.err;
  EXPECT_FALSE(std::filesystem::exists(w / "out"));
  EXPECT_FALSE(std::filesystem::exists(w / "bank.tb"));
}

// Exit code 2 goes with a mistake in the command line, 1 with a file that is missing or has wrong
// contents. 1e39 fits a double but not a float, whose largest value is about 3.4e38. 1e-320 is so
// small that a double keeps only a few of its digits, and printing it back from the double can
// give 9.99989e-321; the row therefore asks for the text as written. --trim may stand without a
// value, which is why a -30 set apart from it needs the hint to write --trim=-30.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, MessageTest,
    ::testing::Values(
        MessageCase{"unknown_subcommand",
                    [](const Workspace&) {
                      return Args{"packk", "rec"};
                    },
                    2,
                    {"packk"}},
        MessageCase{
            "gain_not_a_number",
            [](const Workspace& w) { return Args{"pack", w.At("rec"), "-o", w.At("bank.tb"), "--gain", "abc"}; },
            2,
            {"--gain", "'abc' is not a number"}},
        MessageCase{
            "gain_beyond_a_float",
            [](const Workspace& w) { return Args{"pack", w.At("rec"), "-o", w.At("bank.tb"), "--gain", "1e39"}; },
            2,
            {"--gain", "The gain 1e39 is beyond"}},
        MessageCase{
            "peak_echoed_as_written",
            [](const Workspace& w) { return Args{"prepare", w.At("rec"), "-o", w.At("out"), "--peak", "1e-320"}; },
            2,
            {"--peak", "The peak ceiling 1e-320 dBFS is outside"}},
        MessageCase{"trim_value_apart",
                    [](const Workspace& w) { return Args{"prepare", "--trim", "-30", w.At("rec"), "-o", w.At("out")}; },
                    2,
                    {"--trim", "write --trim=-30"}},
        MessageCase{"trim_value_apart_after_the_input",
                    [](const Workspace& w) { return Args{"prepare", w.At("rec"), "-o", w.At("out"), "--trim", "-30"}; },
                    2,
                    {"write --trim=-30"}},
        MessageCase{"trim_with_an_empty_value",
                    [](const Workspace& w) {
                      // An equals sign with nothing after it is an empty value and is refused,
                      // unlike --trim standing alone, which is accepted further below.
                      return Args{"prepare", w.At("rec"), "-o", w.At("out"), "--trim="};
                    },
                    2,
                    {"--trim", "'' is not a number"}},
        MessageCase{"pack_of_an_empty_name",
                    [](const Workspace& w) {
                      return Args{"pack", "", "-o", w.At("bank.tb")};
                    },
                    2,
                    {"an empty name"}},
        MessageCase{"scan_of_an_empty_name",
                    [](const Workspace&) {
                      return Args{"scan", ""};
                    },
                    2,
                    {"an empty name"}},
        MessageCase{"prepare_of_an_empty_name",
                    [](const Workspace& w) {
                      return Args{"prepare", "", "-o", w.At("out")};
                    },
                    2,
                    {"an empty name"}},
        MessageCase{"prepare_to_standard_output",
                    [](const Workspace& w) {
                      // prepare writes a folder of files, which one stream cannot hold. pack and
                      // build write a single archive and do take a dash.
                      return Args{"prepare", w.At("rec"), "-o", "-"};
                    },
                    2,
                    {"standard output (-) cannot hold"}},
        // A name or text the user gave is shown quoted with its control
        // characters escaped: a terminal would act on them.
        MessageCase{"unknown_subcommand_with_a_terminal_escape",
                    [](const Workspace&) {
                      // ESC [2J clears a terminal's screen. The escape in the literal ends at the
                      // bracket, which is no hexadecimal digit; the expected text doubles the
                      // backslash, so it asks for the visible characters \x1B.
                      return Args{"pa\x1b[2Jck", "rec"};
                    },
                    2,
                    {"'pa\\x1B[2Jck' is not a subcommand"}},
        MessageCase{"column_named_twice_with_a_control_character",
                    [](const Workspace& w) {
                      // The two column names differ only in case, so this row also holds the
                      // program to comparing them without regard to it. The message quotes the
                      // second one. The letter after \x01 must not be a hexadecimal digit, or the
                      // compiler would read it as part of the escape.
                      WriteText(w / "twice.csv", "number,name,a\x01z,A\x01Z\n1,ONE,x,y\n");
                      return Args{"build", w.At("twice.csv"), "-o", w.At("bank.tb"), "--language", "english"};
                    },
                    1,
                    {"column \"A\\x01Z\" is named twice"}},
        MessageCase{"report_flag_with_a_control_character",
                    [](const Workspace& w) {
                      // The list itself is good, so the flag is the only thing to refuse. \x07 is
                      // the bell, which a terminal would sound.
                      return Args{"report", w.At("list.csv"), "--fail-on", "loud\x07"};
                    },
                    2,
                    {"\"loud\\x07\" is no flag"}},
        MessageCase{"prepare_of_a_missing_input",
                    [](const Workspace& w) {
                      // The command line is well formed and only the file is absent, hence 1 and
                      // not 2.
                      return Args{"prepare", w.At("missing.wav"), "-o", w.At("out")};
                    },
                    1,
                    {"missing.wav"}}),
    testing::CaseLabel());

// An archive name that is a folder is refused before anything is packed or
// listed, whether the folder exists or is only written as one.
TEST(CliEdges, ArchiveNamedAsAFolderIsRefusedBeforePacking) {
  Workspace w;
  std::filesystem::create_directory(w / "out");
  // The first and third rows name a folder that exists. The second names one that does not:
  // appending an empty path leaves a separator at the end, and that alone must mark it as a
  // folder.
  for (const std::vector<std::string>& args :
       {Args{"pack", w.At("rec"), "-o", w.At("out")}, Args{"pack", w.At("rec"), "-o", (w / "new" / "").string()},
        Args{"build", w.At("list.csv"), "-o", w.At("out"), "--language", "english"}}) {
    const Outcome run = w.Run(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "is a folder: give the archive's name in it, as")) << run.err;
    EXPECT_EQ(run.out, "") << "nothing packed or listed first";
  }
  // The test made out itself, so it can only be checked for being empty, while new must not have
  // come into being at all.
  EXPECT_TRUE(std::filesystem::is_empty(w / "out"));
  EXPECT_FALSE(std::filesystem::exists(w / "new"));
}

TEST(CliEdges, DashesInAValueAfterTwoDashesAreLeftAlone) {
  Workspace w;
  // Moved to the top of the workspace so that it can be named without a folder in front: the
  // argument has to begin with the dash.
  std::filesystem::rename(w / "rec" / "1.wav", w / "-30.wav");
  // --trim stands alone here, and -30.wav after the two dashes is an input. The program must not
  // take the two together for a trim value written apart, as it does in the rows of MessageTest.
  const Outcome run = w.Run({"prepare", "--trim", "-o", w.At("out"), "--", "-30.wav"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(w / "out" / "-30.wav"));
}

TEST(CliEdges, BuildHelpCallsTheLanguageRequiredAndNotDefaulted) {
  Workspace w;
  const Outcome help = w.Run({"build", "--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::size_t at = help.out.find("--language");
  ASSERT_NE(at, std::string::npos) << help.out;
  // Cuts out the text of this one option, up to the next line that starts with two blanks and a
  // dash, so that a default mentioned for another option does not count. If --language came last,
  // find would give npos and substr would simply stop at the end of the text.
  const std::string line = help.out.substr(at, help.out.find("\n  -", at) - at);
  EXPECT_TRUE(Contains(line, "REQUIRED")) << line;
  EXPECT_FALSE(Contains(line, "default")) << line;
  // The counterpart: this help does speak of a default, which shows that the word looked for above
  // is one the program uses.
  const Outcome packHelp = w.Run({"pack", "--help"});
  EXPECT_TRUE(Contains(packHelp.out, "the default")) << packHelp.out;
}

TEST(CliEdges, PrepareQuietPrintsOnlyWarnings) {
  Workspace w;
  const Outcome run = w.Run({"prepare", w.At("rec"), "-o", w.At("out"), "-q"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Quiet must silence the report and not the work.
  EXPECT_TRUE(std::filesystem::exists(w / "out" / "1.wav"));
}

TEST(CliEdges, OverBudgetSaysBytesTooManyNotANegativeCountLeft) {
  Workspace w;
  // Three times 7.5 s at 8000 Hz, prepared at 192 kHz: about 4,320,000
  // bytes, more than the 4,192,240 a bank holds.
  std::filesystem::create_directory(w / "long");
  for (const char* name : {"1.wav", "2.wav", "3.wav"})
    WriteFile(w / "long" / name, testing::Wav(testing::Samples(60'000)));
  // Each recording becomes 7.5 * 192,000 = 1,440,000 bytes, and the three together are 127,760
  // over what a bank holds. A plain subtraction would report that as a negative number of bytes
  // left.
  const Outcome run = w.Run({"prepare", w.At("long"), "-o", w.At("out"), "--rate", "192000", "--fade", "0"});
  EXPECT_TRUE(Contains(run.out, " bytes too many")) << run.out << run.err;
  EXPECT_FALSE(Contains(run.out, "bytes left")) << run.out;
}

// A gain that clips is told in one wording whichever way the bank is
// made: a half-scale tone at gain 4 clips every sample but those near zero.
TEST(CliEdges, GainThatClipsIsToldAsPackAndBuildTellIt) {
  Workspace w;
  // pack is told 8000 Hz so that the tone comes to 4000 samples, the number the check on the count
  // below reckons with.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pack", w.At("rec"), "-o", w.At("a.tb"), "--rate", "8000", "--gain", "4"},
        {"build", w.At("list.csv"), "-o", w.At("b.tb"), "--language", "english", "--gain", "4"}}) {
    const Outcome run = w.Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::size_t at = run.err.find(": the gain clips ");
    ASSERT_NE(at, std::string::npos) << args[0] << ": " << run.err;
    // What stands before the wording is the sound's name as the user knows it: the file for pack,
    // the prompt for build.
    EXPECT_TRUE(run.err.substr(0, at).ends_with(args[0] == "pack" ? "1.wav" : "TONE")) << run.err;
    // 17 is the length of ": the gain clips ", so the number is read from the character right
    // after it.
    const long clipped = std::strtol(run.err.c_str() + at + 17, nullptr, 10);
    // At gain 4 the half-scale tone peaks at 2, so it clips wherever the sine is beyond 0.5 either
    // way. That is two thirds of the time, or about 2667 of 4000 samples.
    EXPECT_GT(clipped, 2000) << run.err;  // most of the 4000 samples
    EXPECT_NE(run.err.find(" samples", at + 17), std::string::npos) << run.err;
  }
}

// A refused or wholly failed prepare leaves no folder it made; a folder
// that was there stays.
TEST(CliEdges, FailedPrepareTakesAwayTheFolderItMade) {
  Workspace w;
  WriteText(w / "rec" / "2.wav", "not a recording");
  // With the good recording gone every input fails, which is what makes the whole run a failure.
  std::filesystem::remove(w / "rec" / "1.wav");
  // Two levels are missing here, made and out within it. The check on made below shows that both
  // are taken away again.
  const Outcome failed = w.Run({"prepare", w.At("rec"), "-o", w.At("made/out")});
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_FALSE(std::filesystem::exists(w / "made")) << failed.err;
  std::filesystem::create_directory(w / "kept");
  EXPECT_EQ(w.Run({"prepare", w.At("rec"), "-o", w.At("kept")}).exitCode, 1);
  EXPECT_TRUE(std::filesystem::is_directory(w / "kept"));
}

// Two outputs that are one file once written are refused before either
// exists, whichever name or link leads there.
struct OneFileCase {
  const char* label;
  // Runs before the build and prepares the folders or links through which the two names meet.
  void (*setUp)(const Workspace& w);
  const char* archive;
  const char* header;
};
void PrintTo(const OneFileCase& c, std::ostream* os) { *os << c.label; }

class BuildOutputsOneFileTest : public ::testing::TestWithParam<OneFileCase> {};

TEST_P(BuildOutputsOneFileTest, IsRefusedAndNothingWritten) {
  Workspace w;
  GetParam().setUp(w);
  const Outcome run = w.Run({"build", w.At("list.csv"), "-o", w.At(GetParam().archive), "--language", "english",
                             "--header", w.At(GetParam().header)});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "The archive and the header are both")) << run.err;
  // One check covers both outputs, because in every row the header's name leads to the archive's
  // file.
  EXPECT_FALSE(std::filesystem::exists(w / GetParam().archive));
}

// The rows stand in an array because some depend on the platform, and preprocessor directives
// inside a macro's arguments are undefined in C++. They cannot move into the INSTANTIATE macro.
const OneFileCase kOneFileCases[] = {
    OneFileCase{"same_name", [](const Workspace&) {}, "bank.tb", "bank.tb"},
    OneFileCase{"through_a_folder_and_back", [](const Workspace& w) { std::filesystem::create_directory(w / "d"); },
                "bank.tb", "d/../bank.tb"},
#ifdef _WIN32
    OneFileCase{"names_differing_in_case", [](const Workspace&) {}, "Bank.TB", "bank.tb"},
#else
    OneFileCase{"dangling_link_to_the_archive",
                [](const Workspace& w) { std::filesystem::create_symlink(w / "bank.tb", w / "prompts.h"); }, "bank.tb",
                "prompts.h"},
    OneFileCase{"chain_of_links_ending_at_the_archive",
                [](const Workspace& w) {
                  // Relative link targets are resolved from the link's own folder. prompts.h leads
                  // to second.h and that to bank.tb, which does not exist yet, so the links have
                  // to be followed to a name without a file behind it.
                  std::filesystem::create_symlink("bank.tb", w / "second.h");
                  std::filesystem::create_symlink("second.h", w / "prompts.h");
                },
                "bank.tb", "prompts.h"},
    OneFileCase{"link_to_a_folder_holding_the_archive",
                [](const Workspace& w) {
                  // Here the last parts of the names are equal and only the folders differ, so it
                  // is the folder that has to be resolved.
                  std::filesystem::create_directory(w / "real");
                  std::filesystem::create_directory_symlink(w / "real", w / "alias");
                },
                "real/bank.tb", "alias/bank.tb"},
#endif
    OneFileCase{"header_named_like_the_archive_in_its_own_folder",
                [](const Workspace& w) { std::filesystem::create_directory(w / "d"); }, "d/bank.tb", "d/./bank.tb"}};

INSTANTIATE_TEST_SUITE_P(Names, BuildOutputsOneFileTest, ::testing::ValuesIn(kOneFileCases), testing::CaseLabel());

// Two hard links are one file under two names: an output that is another
// name of an input is refused as that input, and the input stays whole.
TEST(CliEdges, HardLinksToOneFileAreOneFile) {
  Workspace w;
  // Following links does not reveal this one: a hard link has no target, and both names are
  // equally real. Only the identity of the file itself shows that they are one.
  std::filesystem::create_hard_link(w / "list.csv", w / "copy.tb");
  const std::string list = ReadText(w / "list.csv");
  const Outcome build = w.Run({"build", w.At("list.csv"), "-o", w.At("copy.tb"), "--language", "english"});
  EXPECT_EQ(build.exitCode, 1) << build.err;
  EXPECT_TRUE(Contains(build.err, "is the prompt list")) << build.err;
  EXPECT_EQ(ReadText(w / "list.csv"), list);

  std::filesystem::create_directory(w / "out");
  // out/1.wav is the name prepare gives its result for rec/1.wav, so writing that result would
  // destroy the recording.
  std::filesystem::create_hard_link(w / "rec" / "1.wav", w / "out" / "1.wav");
  const Bytes recording = ReadFile(w / "rec" / "1.wav");
  // --force permits replacing an output that is already there. It must not extend to an input.
  const Outcome prepare = w.Run({"prepare", w.At("rec"), "-o", w.At("out"), "--force"});
  EXPECT_EQ(prepare.exitCode, 1) << prepare.err;
  EXPECT_TRUE(Contains(prepare.err, "would overwrite the input")) << prepare.err;
  EXPECT_EQ(ReadFile(w / "rec" / "1.wav"), recording);
}

#ifndef _WIN32
// On a FAT card, as on Windows, names that differ only in case are one
// file: tested on a FAT image the test makes and mounts (as root, where the
// kernel has FAT; skipped with the reason otherwise). The Windows suite
// runs the same rows above with its own comparison.
TEST(CliEdges, OnAFatCardNamesDifferingInCaseAreOneFile) {
  if (!testing::IsRoot()) GTEST_SKIP() << "mounting a FAT image needs root";
  Workspace w;
  const std::filesystem::path card = w / "card";
  std::filesystem::create_directory(card);
  const std::string image = w.At("card.img");
  const std::string errors = w.At("mount-errors");
  // Everything the two tools say goes into the file, so that the reason for skipping can be shown.
  if (std::system(("truncate -s 8M '" + image + "' && mkfs.vfat '" + image + "' > '" + errors + "' 2>&1").c_str()) !=
      0) {
    GTEST_SKIP() << "no FAT image could be made (mkfs.vfat, of dosfstools): " << ReadText(errors);
  }
  if (std::system(("mount -o loop '" + image + "' '" + card.string() + "' 2> '" + errors + "'").c_str()) != 0) {
    GTEST_SKIP() << "the kernel here mounts no FAT image: " << ReadText(errors);
  }
  // The inputs lie outside the card, each in a folder of its own, so that only their outputs meet
  // on it.
  std::filesystem::create_directories(w / "a");
  std::filesystem::create_directories(w / "b");
  std::filesystem::copy_file(w / "rec" / "1.wav", w / "a" / "Hello.wav");
  std::filesystem::copy_file(w / "rec" / "1.wav", w / "b" / "hello.wav");
  const Outcome build = w.Run({"build", w.At("list.csv"), "-o", (card / "Bank.tb").string(), "--language", "english",
                               "--header", (card / "bank.TB").string()});
  const Outcome prepare = w.Run({"prepare", w.At("a/Hello.wav"), w.At("b/hello.wav"), "-o", (card / "out").string()});
  // The listing has to be taken while the card is still mounted; afterwards the folder would show
  // what lies beneath the mount.
  const std::vector<std::string> left = testing::FolderEntries(card);
  // Unmounted before the first check. Nothing between mounting and this line may leave the test
  // early, or the card would stay mounted inside a folder that is to be removed.
  std::system(("umount '" + card.string() + "'").c_str());
  EXPECT_EQ(build.exitCode, 1) << build.err;
  EXPECT_TRUE(Contains(build.err, "The archive and the header are both")) << build.err;
  EXPECT_EQ(prepare.exitCode, 1) << prepare.err;
  EXPECT_TRUE(Contains(prepare.err, "Two inputs would both be written as")) << prepare.err;
  EXPECT_EQ(left, std::vector<std::string>{}) << "nothing written on the card";
}
#endif

TEST(CliEdges, InputsWhoseStemsDifferOnlyInCase) {
  Workspace w;
  std::filesystem::create_directories(w / "a");
  std::filesystem::create_directories(w / "b");
  // Separate folders keep the two inputs apart even where case does not tell names apart; in one
  // folder the second copy would meet the first.
  std::filesystem::copy_file(w / "rec" / "1.wav", w / "a" / "Hello.wav");
  std::filesystem::copy_file(w / "rec" / "1.wav", w / "b" / "hello.wav");
  const Outcome run = w.Run({"prepare", w.At("a/Hello.wav"), w.At("b/hello.wav"), "-o", w.At("out")});
#ifdef _WIN32
  // One file on Windows: refused, nothing written.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "Two inputs would both be written as")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(w / "out"));
#else
  // Two files where case tells names apart.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Both outputs must be there: had one replaced the other, the run could still have ended with 0
  // and left a single file.
  EXPECT_EQ(testing::FolderEntries(w / "out").size(), 2u);
#endif
}

#ifdef _WIN32
// A header held open by another program cannot be replaced: the archive
// saved with it is put back as it was.
TEST(CliEdges, BuildPutsTheArchiveBackWhenTheHeaderIsInUse) {
  Workspace w;
  WriteText(w / "bank.tb", "old archive");
  WriteText(w / "prompts.h", "old header");
  // A share mode of 0 keeps every other program from opening the file, or replacing it, until this
  // handle is closed.
  HANDLE held = ::CreateFileW((w / "prompts.h").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Outcome run =
      w.Run({"build", w.At("list.csv"), "-o", w.At("bank.tb"), "--language", "english", "--header", w.At("prompts.h")});
  ::CloseHandle(held);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Both files began with contents no build would produce, so finding these texts again shows that
  // the old files are back or were never touched.
  EXPECT_EQ(ReadText(w / "bank.tb"), "old archive");
  EXPECT_EQ(ReadText(w / "prompts.h"), "old header");
  // Nothing kept aside is left behind; stdout and stderr are the runner's.
  EXPECT_EQ(testing::FolderEntries(w / ""),
            (std::vector<std::string>{"bank.tb", "list.csv", "prompts.h", "rec", "stderr", "stdout"}));
}
#else
// With the archive on standard output, the header is written only once the
// archive got there whole.
TEST(CliEdges, BuildToAFailingStandardOutputWritesNoHeader) {
  Workspace w;
  WriteText(w / "stdout-is-read-only", "");
  // 1< opens standard output for reading only, so every write to it fails. The command goes
  // through the shell because this redirection is needed in place of the runner's own capture of
  // the output.
  const std::string command = "XDG_CACHE_HOME='" + w.At("cache") + "' '" + CliPath() + "' build '" + w.At("list.csv") +
                              "' -o - --language english --header '" + w.At("prompts.h") + "' 1<'" +
                              w.At("stdout-is-read-only") + "' 2>'" + w.At("err") + "'";
  const int status = std::system(command.c_str());
  // WIFEXITED tells an orderly exit from death by a signal, for which WEXITSTATUS has no meaning.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << ReadText(w / "err");
  EXPECT_TRUE(Contains(ReadText(w / "err"), "standard output")) << ReadText(w / "err");
  EXPECT_FALSE(std::filesystem::exists(w / "prompts.h"));
}

// An archive, or a report's page, is never written onto a terminal.
TEST(CliEdges, ArchiveToATerminalIsRefused) {
  Workspace w;
  for (const char* sub : {"pack", "build", "report"}) {
    int terminal = -1;
    // The child gets a new terminal as its standard input, output and error, which is what the
    // program has to notice. The parent reads from the other end whatever appears on it.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must never return into the test. If execl fails, _exit ends it without running
      // the exit handlers or flushing the buffers it copied from the parent, and 127 fails the
      // check for 2.
      const std::string cli = CliPath();
      if (std::string(sub) == "pack") {
        ::execl(cli.c_str(), cli.c_str(), "pack", w.At("rec").c_str(), "-o", "-", nullptr);
      } else if (std::string(sub) == "report") {
        ::execl(cli.c_str(), cli.c_str(), "report", w.At("rec").c_str(), "-o", "-", nullptr);
      } else {
        ::execl(cli.c_str(), cli.c_str(), "build", w.At("list.csv").c_str(), "-o", "-", "--language", "english",
                nullptr);
      }
      ::_exit(127);
    }
    std::string screen;
    char buffer[4096];
    // Read to the end before waiting: a child that writes more than the terminal buffers would
    // block, and waitpid would then never return. On Linux the end shows as a failed read once the
    // child has closed its side, so an error ends the loop as well.
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
      screen.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << sub << "\n" << screen;
    EXPECT_TRUE(Contains(screen, "standard output is a terminal")) << sub << "\n" << screen;
    // A refusal is short, while an archive has 2064 bytes before its first sample, so 2000 keeps
    // the two apart.
    EXPECT_LT(screen.size(), 2000u) << sub << ": the archive reached the terminal";
  }
}
#endif

}  // namespace
}  // namespace tamberlo
