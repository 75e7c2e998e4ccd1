// tamberlo-speak VOICE SPEED PITCH: speaks the UTF-8 text on its standard
// input with the voice (named as the engine names it) at the speed and
// pitch, and writes the rate and the samples (16-bit, mono, little-endian;
// see engine::HandedOver) to its standard output. tamberlo-speak --list-voices LANGUAGE writes the
// voices of the engine's language code instead, a line each. Its exit
// status says how it ended (see speech_engine.h). tamberlo-cli starts it
// once for each call, so that every text meets a fresh engine. The voice
// data is the espeak-ng-data folder beside this program.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "speech_engine.h"
#include "speech_handover.h"
#include "this_program_windows.h"

namespace {

namespace engine = tamberlo::prompts::engine;
using engine::kFailed;
using engine::kMaxBytes;

std::filesystem::path ThisProgramsFolder() { return tamberlo::prompts::ThisProgramFile().parent_path(); }

bool ReadText(std::string& text) {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (text.size() + got > kMaxBytes) return false;  // no prompt's text is that long
    text.append(buffer, got);
  }
  return true;
}

bool WriteAll(const void* data, std::size_t size) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(out, p, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20)), &written, nullptr) ||
        written == 0) {
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

// A whole number written as tamberlo-cli writes one, and nothing else.
bool ReadNumber(const char* text, int& number) {
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, number);
  return error == std::errc() && stop == end && stop != text;
}

// The engine takes its data folder as a narrow string in the ANSI code
// page, which cannot name every folder a user unpacks into: it is named
// relative to this program's folder, made the current one.
bool InThisProgramsFolder() {
  const std::filesystem::path folder = ThisProgramsFolder();
  return !folder.empty() && ::SetCurrentDirectoryW(folder.c_str());
}

int ListVoices(const char* language) {
  if (!InThisProgramsFolder()) return engine::kNoEngine;
  const engine::VoiceList list = engine::ListVoices(language, ".");
  if (list.status != engine::kDone) return list.status;
  return WriteAll(list.lines.data(), list.lines.size()) ? engine::kDone : kFailed;
}

int Speak(const tamberlo::prompts::Voice& voice) {
  std::string text;
  if (!ReadText(text)) return engine::kTooLong;
  if (!InThisProgramsFolder()) return engine::kNoEngine;
  const engine::Speech speech = engine::Speak(text, voice, ".");
  if (speech.status != engine::kDone) return speech.status;
  const std::vector<std::uint8_t> handed = engine::HandedOver(speech);
  return WriteAll(handed.data(), handed.size()) ? engine::kDone : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], engine::kListVoicesFlag) == 0) return ListVoices(argv[2]);
  tamberlo::prompts::Voice voice;
  // Started by hand (a double-click in the zip's folder) rather than by
  // tamberlo-cli: it says what it is for instead of waiting for text.
  if (argc != 4 || !ReadNumber(argv[2], voice.speed) || !ReadNumber(argv[3], voice.pitch) ||
      ::GetFileType(::GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_CHAR) {
    std::fputs(
        "tamberlo-speak VOICE SPEED PITCH < TEXT: speaks a placeholder for \"tamberlo-cli build\", which starts "
        "it; there is nothing to do with it by hand.\n",
        stderr);
    return kFailed;
  }
  voice.name = argv[1];
  return Speak(voice);
}
