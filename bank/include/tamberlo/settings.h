#pragma once

// What the front ends offer and the libraries check, in one place: the
// languages, the default gains, and every numeric setting's default and
// range. The window, the command line, its help, completion and manual page
// all take them from here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tamberlo/archive_format.h"

namespace tamberlo {

struct Language {
  std::uint8_t code;       // byte 0 of the archive
  const char* word;        // on the command line and as a prompt list's column
  const char* windowText;  // in the window's list, as the device's authors have always read it
  const char* name;        // in reports
  const char* voice;       // the speech engine's voice for spoken placeholders
  const char* voiceName;   // that voice in messages
};

// In the order of the window's list: the index of an entry is its code.
inline constexpr Language kLanguages[] = {
    {kLanguageChinese, "chinese", "Chinese", "Chinese", "cmn", "Mandarin"},
    {kLanguageEnglish, "english", "Englisg", "English", "en", "English"},
};
inline constexpr std::uint8_t kDefaultLanguage = kLanguageChinese;

// nullptr when no language has that code or word (words match in any case).
const Language* FindLanguage(std::uint8_t code);
const Language* FindLanguage(std::string_view word);
// The language of code; throws ERangeError when there is none.
const Language& LanguageOf(std::uint8_t code);

// The gain as text, "." its separator: the window's "Rate:" field starts
// with it and a pack without --gain uses it.
inline constexpr const char* kDefaultGainText = "2.0";
// Prepared recordings already have the level they should have.
inline constexpr const char* kPreparedGainText = "1.0";
// The gain a pack uses when none is given.
float DefaultGain(bool prepared);
// Empty when text ("." its separator) is a gain GainFromText takes;
// otherwise why not: not a number, or a number beyond a 32-bit float.
std::string GainTextProblem(std::string_view text);

// A setting's value as messages and help texts write it: 5, -1, 0.5.
std::string NumberText(double value);

// The values a numeric setting may take, and how to name it in messages.
struct Range {
  const char* what;  // "the rate"
  const char* unit;  // "Hz"
  double min;
  double max;
  bool whole = false;  // written as digits alone (a count of Hz, say)

  // False for NaN and the infinities too.
  bool Contains(double value) const;
  // "1000 to 192000 Hz"
  std::string Text() const;
  // Empty when value is within the range; otherwise why it is not.
  std::string Problem(double value) const;
  // Throws ERangeError with Problem(value) when value is outside.
  void Check(double value) const;

  // A setting as a user writes it: always decimal ("016000" is 16000, never
  // octal), blanks around it allowed, "." the separator. Empty when text is
  // such a number within the range; otherwise why not, echoing text as given.
  std::string TextProblem(std::string_view text) const;
  // The value text gives; throws ERangeError with TextProblem otherwise.
  double FromText(std::string_view text) const;
};

// The number the archive's index addresses a recording by, as a user
// writes it: a prompt list's number cell, play's entry or prompt.
inline constexpr Range kRecordingNumberRange{"the recording number", "", 0, kMaxRecordingNumber, true};

// Samples per second the device plays its recordings at: the rate every
// default below is.
inline constexpr std::uint32_t kDeviceRate = 8000;

// Samples per second written into the headers of unpacked recordings.
inline constexpr std::uint32_t kDefaultUnpackRate = kDeviceRate;
inline constexpr Range kUnpackRateRange{"the rate", "Hz", 1, 4294967295.0, true};

// A device's partition for the bank (--max-bytes) holds at least the
// header and the index; its size is a 32-bit count of bytes.
inline constexpr Range kPartitionBytesRange{"the partition size", "bytes", static_cast<double>(kDataStart),
                                            4294967295.0, true};

// Preparation: turning recordings of any format into the device's.
inline constexpr std::uint32_t kDefaultPreparedRate = kDeviceRate;
// Below 1000 Hz nothing of speech is left; 192 kHz is the highest rate
// sound files commonly have.
inline constexpr Range kPreparedRateRange{"the rate", "Hz", 1000, 192000, true};
// Trimming cuts leading and trailing sound below a level: the default
// keeps breaths and soft consonants, the range stops short of cutting into
// speech itself (above -6 dBFS) and of the quietest 24-bit steps.
inline constexpr double kDefaultTrimDbfs = -45.0;
inline constexpr Range kTrimRange{"the trim level", "dBFS", -120, -6};
inline constexpr double kTrimMarginMs = 10.0;  // kept around the sound that trimming finds
// Integrated loudness (EBU R128). Below -70 LUFS a measurement gates
// everything out; above 0 nothing is louder.
inline constexpr Range kLoudnessRange{"the loudness", "LUFS", -70, 0};
inline constexpr double kDefaultPeakDbfs = -1.0;
inline constexpr Range kPeakRange{"the peak ceiling", "dBFS", -60, 0};
inline constexpr double kDefaultFadeMs = 5.0;
inline constexpr Range kFadeRange{"the fade", "ms", 0, 1000};

// Spoken placeholders: eSpeak NG's own speed and pitch unless chosen, and
// the limits its interface takes.
inline constexpr int kDefaultSpeechSpeed = 175;
inline constexpr Range kSpeechSpeedRange{"the speech speed", "words per minute", 80, 450, true};
inline constexpr int kDefaultSpeechPitch = 50;
inline constexpr Range kSpeechPitchRange{"the pitch", "points", 0, 100, true};

}  // namespace tamberlo
