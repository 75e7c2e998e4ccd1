/*
 * Draws a line through a list of points on a dark box, over a level line at half height. The
 * points belong to the window: a vector made at WM_NCCREATE, held in its user data and deleted at
 * WM_NCDESTROY. SetPoints copies new ones in and invalidates the view, and WM_PAINT scales them to
 * the size of the moment, so a resize needs no new points.
 */
#include "waveform_view.h"

#include <cmath>

#include "studio_controls.h"

namespace waveform_view {
namespace {

constexpr COLORREF kBox = RGB(24, 24, 32);
constexpr COLORREF kZeroLevel = RGB(70, 70, 90);
constexpr COLORREF kLine = RGB(120, 200, 255);

using Points = std::vector<tamberlo::studio::WavePoint>;

Points* PointsOf(HWND view) { return reinterpret_cast<Points*>(::GetWindowLongPtrW(view, GWLP_USERDATA)); }

void Paint(HWND view, const Points& points) {
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(view, &paint);
  RECT client;
  ::GetClientRect(view, &client);
  const HBRUSH box = ::CreateSolidBrush(kBox);
  ::FillRect(dc, &client, box);
  ::DeleteObject(box);
  // Points are fractions of the area within a one-pixel edge, with y growing downwards. In a
  // client area 202 by 102, the point (0.5, 0.5) lands on 1 + 100 = 101 and 1 + 50 = 51, which is
  // on the level line at 102 / 2.
  const double width = client.right - 2;
  const double height = client.bottom - 2;
  const HPEN zero = ::CreatePen(PS_SOLID, 1, kZeroLevel);
  const HGDIOBJ oldPen = ::SelectObject(dc, zero);
  ::MoveToEx(dc, 1, client.bottom / 2, nullptr);
  ::LineTo(dc, client.right - 1, client.bottom / 2);
  if (!points.empty()) {
    std::vector<POINT> line;
    line.reserve(points.size());
    for (const tamberlo::studio::WavePoint& point : points) {
      line.push_back(
          {1 + static_cast<LONG>(std::lround(point.x * width)), 1 + static_cast<LONG>(std::lround(point.y * height))});
    }
    // The level's pen is selected again before this one is deleted, and the original pen before
    // that one: GDI does not delete a pen in use.
    const HPEN pen = ::CreatePen(PS_SOLID, 1, kLine);
    ::SelectObject(dc, pen);
    ::Polyline(dc, line.data(), static_cast<int>(line.size()));
    ::SelectObject(dc, zero);
    ::DeleteObject(pen);
  }
  ::SelectObject(dc, oldPen);
  ::DeleteObject(zero);
  ::EndPaint(view, &paint);
}

LRESULT CALLBACK ViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      ::SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Points));
      // On to DefWindowProcW, which must answer for the creation to go on.
      break;
    case WM_NCDESTROY:
      delete PointsOf(view);
      ::SetWindowLongPtrW(view, GWLP_USERDATA, 0);
      break;
    case WM_PAINT:
      if (const Points* points = PointsOf(view)) {
        Paint(view, *points);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    // The class has no redraw styles, so Windows would repaint only the strip a larger window
    // uncovers; the line is scaled to the whole area and has to be drawn anew.
    case WM_SIZE:
      ::InvalidateRect(view, nullptr, FALSE);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(view, message, wParam, lParam);
}

}  // namespace

HWND Create(HWND parent, int id) {
  const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  // Registering again for a second view fails and changes nothing, so the result is not looked at.
  WNDCLASSEXW viewClass{};
  viewClass.cbSize = sizeof viewClass;
  viewClass.lpfnWndProc = &ViewProc;
  viewClass.hInstance = instance;
  viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  viewClass.lpszClassName = studio_controls::kWaveformClass;
  ::RegisterClassExW(&viewClass);
  return ::CreateWindowExW(0, studio_controls::kWaveformClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

void SetPoints(HWND view, const std::vector<tamberlo::studio::WavePoint>& points) {
  Points* kept = PointsOf(view);
  if (kept == nullptr) return;
  *kept = points;
  ::InvalidateRect(view, nullptr, FALSE);
}

}  // namespace waveform_view
