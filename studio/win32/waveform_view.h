#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "studio_steps.h"

// The waveform of what the device plays of the selected prompt, as the
// report draws it: a control of its own, a line through the points on a
// dark box with the zero level across it.
namespace waveform_view {

HWND Create(HWND parent, int id);
void SetPoints(HWND view, const std::vector<tamberlo::studio::WavePoint>& points);

}  // namespace waveform_view
