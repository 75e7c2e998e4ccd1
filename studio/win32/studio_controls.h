#pragma once

// What a program driving Tamberlo Studio's window finds in it: the window's
// class, its controls' identifiers, its menu commands, and the messages it
// answers about its sound input and its level meter.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace studio_controls {

inline constexpr const wchar_t* kWindowClass = L"TamberloStudio";
inline constexpr const wchar_t* kMeterClass = L"TamberloLevelMeter";
inline constexpr const wchar_t* kWaveformClass = L"TamberloWaveform";

enum Id : int {
  kLanguageLabelId = 201,
  kLanguageId = 202,
  kMeterId = 203,
  kPromptTextId = 204,
  kPromptsId = 205,  // the list view: number, name, text, state, length, checks, take
  kStatusId = 206,
  kWaveformId = 207,          // what the device plays of the selected prompt
  kFlagsId = 208,             // and its flags, a line each
  kFirstOptionLabelId = 300,  // then one a setting, in the steps' order
  kFirstOptionFieldId = 400,
  kOpenCommand = 501,
  kBuildCommand = 502,
  kQuitCommand = 503,
  kFirstKeyHelpCommand = 600,
};

// Asked of the window, what the sound input does: whether it records (1
// or 0), and how many samples it has handed on since it started. For
// programs that speak into the studio and wait for what they said.
inline constexpr UINT kInputListeningMessage = WM_APP + 2;
inline constexpr UINT kInputSamplesMessage = WM_APP + 3;
// Asked of the level meter: how many times it has painted itself.
inline constexpr UINT kMeterPaintsMessage = WM_APP + 1;

}  // namespace studio_controls
