/*
 * Draws a recording's levels as two horizontal bars and a round clip light, in a child window that
 * keeps its own copy of the last reading. That copy lives in a State hung on the window's user
 * data, made at WM_NCCREATE and deleted at WM_NCDESTROY. SetReading stores the reading, puts its
 * words into the window text and invalidates the window; the drawing follows at the next WM_PAINT,
 * so readings set in quick succession can share one paint.
 */
#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace level_meter {
namespace {

// The meter reads from this level up, in dBFS.
constexpr double kFloorDbfs = -60.0;
constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kPeak = RGB(80, 200, 80);
constexpr COLORREF kRms = RGB(40, 140, 220);
constexpr COLORREF kClipLit = RGB(230, 30, 30);
constexpr COLORREF kClipDark = RGB(70, 20, 20);

struct State {
  tamberlo::studio::MeterReading reading;
  LRESULT paints = 0;
};

State* StateOf(HWND meter) { return reinterpret_cast<State*>(::GetWindowLongPtrW(meter, GWLP_USERDATA)); }

// Linear in decibels: -60 gives 0, 0 gives 1, and -15 gives (-15 + 60) / 60 = 0.75. The finite
// test comes first because clamp lets a NaN through, which must not reach the cast to int in
// Paint; minus infinity, a silent level, gives an empty bar.
double Fraction(double dbfs) {
  if (!std::isfinite(dbfs)) return 0.0;
  return std::clamp((dbfs - kFloorDbfs) / -kFloorDbfs, 0.0, 1.0);
}

void Fill(HDC dc, const RECT& area, COLORREF colour) {
  const HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &area, brush);
  ::DeleteObject(brush);
}

void Paint(HWND meter, State& state) {
  ++state.paints;
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(meter, &paint);
  RECT client;
  ::GetClientRect(meter, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  // A client area of 300 by 40 gives a margin of 4 and a light 32 across: the bars run from 4 to
  // 256 and the light from 264 to 296. The lower bound of 1 holds for a window still 0 by 0, the
  // size Create gives it.
  const int margin = std::max(1, static_cast<int>(client.bottom / 10));
  const int light = std::max(1, static_cast<int>(client.bottom) - 2 * margin);
  RECT bars{margin, margin, client.right - light - 3 * margin, client.bottom - margin};
  Fill(dc, bars, kBackground);
  const tamberlo::studio::MeterReading& reading = state.reading;
  // In a window too narrow for both, the bars' right edge falls to their left or past it; the
  // light is then drawn alone.
  if (reading.recording && bars.right > bars.left) {
    const int width = bars.right - bars.left;
    const int half = (bars.bottom - bars.top) / 2;
    // Ending at half - 1 leaves a row of background between the peak bar and the RMS bar below it.
    Fill(dc,
         {bars.left, bars.top, bars.left + static_cast<int>(width * Fraction(reading.peakDbfs)), bars.top + half - 1},
         kPeak);
    Fill(dc, {bars.left, bars.top + half, bars.left + static_cast<int>(width * Fraction(reading.rmsDbfs)), bars.bottom},
         kRms);
  }
  const HBRUSH brush = ::CreateSolidBrush(reading.clipped ? kClipLit : kClipDark);
  // The old brush and pen go back into the device context before the new brush is deleted, since
  // GDI does not delete an object that is still selected.
  const HGDIOBJ oldBrush = ::SelectObject(dc, brush);
  const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::Ellipse(dc, client.right - light - margin, margin, client.right - margin, margin + light);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(brush);
  ::EndPaint(meter, &paint);
}

LRESULT CALLBACK MeterProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      ::SetWindowLongPtrW(meter, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new State));
      // On to DefWindowProcW, whose result lets the creation go on; returning 0 here would stop
      // it.
      break;
    case WM_NCDESTROY:
      delete StateOf(meter);
      ::SetWindowLongPtrW(meter, GWLP_USERDATA, 0);
      break;
    case WM_PAINT:
      if (State* state = StateOf(meter)) {
        Paint(meter, *state);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT, without flicker
    case studio_controls::kMeterPaintsMessage:
      if (const State* state = StateOf(meter)) return state->paints;
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(meter, message, wParam, lParam);
}

}  // namespace

void Register(HINSTANCE instance) {
  WNDCLASSEXW meterClass{};
  meterClass.cbSize = sizeof meterClass;
  meterClass.lpfnWndProc = &MeterProc;
  meterClass.hInstance = instance;
  meterClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  meterClass.lpszClassName = studio_controls::kMeterClass;
  ::RegisterClassExW(&meterClass);
}

HWND Create(HWND parent, int id) {
  const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  // A second meter registers the class again; that call fails, the class stays as it was, and the
  // window is made from it.
  Register(instance);
  const HWND meter =
      ::CreateWindowExW(0, studio_controls::kMeterClass, ReadingText({}).c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  return meter;
}

void SetReading(HWND meter, const tamberlo::studio::MeterReading& reading) {
  State* state = StateOf(meter);
  if (state == nullptr) return;
  state->reading = reading;
  ::SetWindowTextW(meter, ReadingText(reading).c_str());
  ::InvalidateRect(meter, nullptr, FALSE);
}

std::wstring ReadingText(const tamberlo::studio::MeterReading& reading) {
  if (!reading.recording) return reading.clipped ? L"not recording, clip lit" : L"not recording";
  const auto level = [](double dbfs) {
    wchar_t text[32];
    // Printed as a number, a level of minus infinity would read "-inf dBFS".
    if (!std::isfinite(dbfs)) return std::wstring(L"silent");
    std::swprintf(text, 32, L"%.1f dBFS", dbfs);
    return std::wstring(text);
  };
  return L"peak " + level(reading.peakDbfs) + L", RMS " + level(reading.rmsDbfs) + L", clip " +
         (reading.clipped ? L"lit" : L"off");
}

}  // namespace level_meter
