#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "studio_controls.h"
#include "studio_steps.h"

// The level meter, a control of its own: peak and RMS as bars from -60 to
// 0 dBFS and a clip light that stays lit for the take, repainted at each
// reading. Its text says the reading in words (for screen readers, and
// for programs that drive the studio), and it answers
// studio_controls::kMeterPaintsMessage with how many times it has painted
// itself.
namespace level_meter {

void Register(HINSTANCE instance);
HWND Create(HWND parent, int id);
void SetReading(HWND meter, const tamberlo::studio::MeterReading& reading);
// The reading as the control's text says it: "peak -6.0 dBFS, RMS -9.0
// dBFS, clip off", or "not recording".
std::wstring ReadingText(const tamberlo::studio::MeterReading& reading);

}  // namespace level_meter
