/*
 * Runs a native window whose controls sit at designed 96-DPI positions, scaled to the monitor.
 * Messages enter at WindowProc, which finds the object stored with the window and passes them to
 * Handle; clicks go on to steps_, which can work on the controls through the overridden getters
 * and setters. The controls must exist before the window is placed and laid out. dpi_ and font_
 * drive every layout and change with the monitor's scale.
 */
#include "TForm2.h"

#include <commctrl.h>

#include <algorithm>

#include "form_layout.h"
#include "tamberlo/message_text.h"
#include "wide_text.h"

namespace {

std::string Utf8(const std::wstring& wide) { return tamberlo::EscapedName(std::filesystem::path(wide)); }

// Allows one unit more than the reported length for the terminating null, then cuts the string to
// the count really copied: "abc" takes a buffer of 4 and comes back as 3.
std::wstring TextOf(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), length + 1)));
  return text;
}

namespace layout = tamberlo::window;

// Used both to create the window and to work out its frame; the two must agree or the client area
// gets the wrong size.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME;

}  // namespace

// steps_ receives this object while every control handle is still null; its first handler,
// FormCreate, runs at the end of CreateControls, when the handles are set.
TForm2::TForm2(HINSTANCE instance, tamberlo::window::Dialogs& dialogs, tamberlo::window::ErrorDisplay& errors,
               tamberlo::window::Player& player)
    : steps_(*this, dialogs, errors, player) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TForm2::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour given in place of a brush must be its index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  ::RegisterClassExW(&windowClass);
  // The last argument, this, comes back in WM_NCCREATE, where WindowProc sets window_ before this
  // call returns. The default position and size are replaced by PlaceAtDesignedPlace.
  window_ = ::CreateWindowExW(0, kClassName, Wide(layout::kFormName).c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  dpi_ = ::GetDpiForWindow(window_);
  if (dpi_ == 0) dpi_ = 96;
  CreateControls();
  // Moving the window can bring WM_DPICHANGED, which lays out the controls, so they must exist by
  // now. The layout below then uses whatever dpi_ has become.
  PlaceAtDesignedPlace();
  LayOutControls();
}

TForm2::~TForm2() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  // Deleted after the window, whose controls use it.
  if (font_ != nullptr) ::DeleteObject(font_);
}

// MulDiv rounds to the nearest whole pixel: 13 at 144 DPI is 19.5 and becomes 20.
int TForm2::Scaled(int pixels) const { return ::MulDiv(pixels, static_cast<int>(dpi_), 96); }

void TForm2::CreateControls() {
  // Controls start with no size; LayOutControls gives them one. For a child window the menu
  // argument carries the control's identifier, which WM_COMMAND later reports.
  const auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id) {
    return ::CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  // Created in tab order: Translate first, then Edit1, Button1, ListBox1,
  // ComboBox1, Edit2; the labels take no focus.
  Translate =
      make(L"BUTTON", Wide(layout::kDesignedTranslate.caption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, kTranslate);
  Edit1 = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE, kEdit1);
  Button1 = make(L"BUTTON", Wide(layout::kDesignedButton1.caption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, kButton1);
  // LBS_NOTIFY is what makes the list send LBN_DBLCLK to its parent.
  ListBox1 =
      make(L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, WS_EX_CLIENTEDGE, kListBox1);
  ComboBox1 = make(L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, kComboBox1);
  Edit2 = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kEdit2);
  Label1 = make(L"STATIC", Wide(layout::kDesignedLabel1.caption).c_str(), SS_LEFT, 0, kLabel1);
  Label2 = make(L"STATIC", Wide(layout::kDesignedLabel2.caption).c_str(), SS_LEFT, 0, kLabel2);
  steps_.FormCreate();
  ::SetFocus(Translate);
}

void TForm2::PlaceAtDesignedPlace() {
  // Starts as the client size at the origin and grows by the frame, so left and top turn negative.
  // With a frame of 8 at the left, a designed left of 100 puts the window at 92 and its client
  // area at 100.
  RECT frame{0, 0, Scaled(layout::kDesignedClientArea.width), Scaled(layout::kDesignedClientArea.height)};
  ::AdjustWindowRectExForDpi(&frame, kFormStyle, FALSE, 0, dpi_);
  // The client area at its designed place, the whole window on the work
  // area of the monitor it is on.
  tamberlo::window::ScreenRect placed{Scaled(layout::kDesignedClientArea.left) + frame.left,
                                      Scaled(layout::kDesignedClientArea.top) + frame.top, frame.right - frame.left,
                                      frame.bottom - frame.top};
  const POINT designed{Scaled(layout::kDesignedClientArea.left), Scaled(layout::kDesignedClientArea.top)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromPoint(designed, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    placed = tamberlo::window::PlaceInWorkArea(placed,
                                               {work.left, work.top, work.right - work.left, work.bottom - work.top});
  }
  ::SetWindowPos(window_, nullptr, placed.left, placed.top, placed.width, placed.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm2::LayOutControls() {
  if (font_ != nullptr) ::DeleteObject(font_);
  // A negative height asks for the size of the characters, not of the whole line cell: 11 design
  // pixels at 144 DPI would give -17.
  font_ = ::CreateFontW(-Scaled(layout::kFontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                        Wide(layout::kFontFamily).c_str());
  const std::pair<HWND, layout::DesignedRect> places[] = {
      {Edit1, layout::kDesignedEdit1.place},         {Button1, layout::kDesignedButton1.place},
      {ListBox1, layout::kDesignedListBox1.place},   {ComboBox1, layout::kDesignedComboBox1.place},
      {Label1, layout::kDesignedLabel1.place},       {Edit2, layout::kDesignedEdit2.place},
      {Translate, layout::kDesignedTranslate.place}, {Label2, layout::kDesignedLabel2.place}};
  for (const auto& [control, place] : places) {
    // A drop-down list's height is its list's; the closed box keeps its own.
    const int height = control == ComboBox1 ? Scaled(place.height) * 6 : Scaled(place.height);
    ::MoveWindow(control, Scaled(place.left), Scaled(place.top), Scaled(place.width), height, TRUE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  ::SendMessageW(ListBox1, LB_SETITEMHEIGHT, 0, Scaled(layout::kListRowHeight));
  // Comes after the loop, which sets the designed widths and the font; any label text set before
  // font_ existed is measured again here.
  FitLabel(Label1, layout::kDesignedLabel1.place, layout::kDesignedEdit2.place.left);
  FitLabel(Label2, layout::kDesignedLabel2.place, layout::kDesignedClientArea.width);
}

void TForm2::Show(int how) {
  ::ShowWindow(window_, how);
  ::UpdateWindow(window_);
  steps_.FormShow();
}

LRESULT CALLBACK TForm2::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm2*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // CreateWindowExW has not returned yet, but Handle needs window_ for the messages sent during
    // creation.
    form->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm2*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet.
  if (form == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return form->Handle(message, wParam, lParam);
}

LRESULT TForm2::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // The steps show their own failures; nothing throws out of here.
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kButton1) {
        steps_.Button1Click();
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kTranslate) {
        steps_.TranslateClick();
        return 0;
      }
      // A double-click on a row, or Enter in the list (which the dialog
      // keys turn into IDOK).
      if ((HIWORD(wParam) == LBN_DBLCLK && LOWORD(wParam) == kListBox1) ||
          (LOWORD(wParam) == IDOK && ::GetFocus() == ListBox1)) {
        ListBox1DblClick();
        return 0;
      }
      break;
    // A read-only edit sends this message too, so Edit1 is also painted in the window's colour.
    case WM_CTLCOLORSTATIC:
      // Labels on the window's own colour.
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_DPICHANGED: {
      // Dragged onto a monitor of another scale: the window stays where the
      // user put it, at the size Windows suggests for the new scale.
      dpi_ = HIWORD(wParam);
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayOutControls();
      return 0;
    }
    // Posts WM_QUIT, which makes GetMessageW return 0 and ends the loop in wWinMain.
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

void TForm2::SetCaption(const std::string& text) { ::SetWindowTextW(window_, Wide(text).c_str()); }

// With no row selected LB_GETCURSEL gives -1, which is passed on as it is.
void TForm2::ListBox1DblClick() {
  steps_.ListBox1DblClick(static_cast<int>(::SendMessageW(ListBox1, LB_GETCURSEL, 0, 0)));
}

void TForm2::SetVersionLabel(const std::string& text) {
  ::SetWindowTextW(Label2, Wide(text).c_str());
  FitLabel(Label2, layout::kDesignedLabel2.place, layout::kDesignedClientArea.width);
}

// Labels grow to fit their text, whatever font stands in for Tahoma, up to
// the next control: a label's background must not cover it.
void TForm2::FitLabel(HWND label, const tamberlo::window::DesignedRect& place, int rightLimit) {
  const std::wstring text = TextOf(label);
  HDC dc = ::GetDC(label);
  // A new device context holds the system font, so font_ is selected for measuring and the earlier
  // font put back before the release.
  const HGDIOBJ previous = ::SelectObject(dc, font_);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(dc, previous);
  ::ReleaseDC(label, dc);
  // The wider of design and text wins, but the limit beats both. At 96 DPI with left 10, width 50
  // and limit 100, a text of 70 gives 70 and one of 120 gives 90.
  const int width = std::min<int>(std::max<int>(Scaled(place.width), extent.cx), Scaled(rightLimit - place.left));
  ::MoveWindow(label, Scaled(place.left), Scaled(place.top), width, std::max<int>(Scaled(place.height), extent.cy),
               TRUE);
}

void TForm2::SetFolderText(const std::filesystem::path& folder) { ::SetWindowTextW(Edit1, folder.c_str()); }

std::filesystem::path TForm2::FolderText() const { return std::filesystem::path(TextOf(Edit1)); }

void TForm2::ClearList() {
  items_.clear();
  ::SendMessageW(ListBox1, LB_RESETCONTENT, 0, 0);
}

// The row shows the escaped text while items_ keeps the name itself. The list does not sort, so a
// row's index is also its index in items_; fill and clear the two together.
void TForm2::AddListItem(const std::filesystem::path& name) {
  items_.push_back(name);
  ::SendMessageW(ListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(tamberlo::EscapedName(name)).c_str()));
}

tamberlo::RecordingNames TForm2::ListItems() const { return items_; }

// The box does not sort, so selected and LanguageIndex both count from 0 in the order of items; -1
// means nothing is selected.
void TForm2::SetLanguageItems(const std::vector<std::string>& items, int selected) {
  ::SendMessageW(ComboBox1, CB_RESETCONTENT, 0, 0);
  for (const auto& item : items)
    ::SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  ::SendMessageW(ComboBox1, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void TForm2::SetGainText(const std::string& text) { ::SetWindowTextW(Edit2, Wide(text).c_str()); }

int TForm2::LanguageIndex() const { return static_cast<int>(::SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0)); }

std::string TForm2::GainText() const { return Utf8(TextOf(Edit2)); }

std::string TForm2::DecimalSeparator() const {
  wchar_t separator[8] = {};
  // The user's own setting, for example a comma; a failed lookup returns 0 and gives a point.
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) == 0) return ".";
  return Utf8(separator);
}
