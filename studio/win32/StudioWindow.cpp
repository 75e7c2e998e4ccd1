/*
 * Shows the studio in one Win32 window and turns its messages into calls on the steps. Input takes
 * two paths: keys go through PreTranslate and Key before a control sees them, while clicks, edits,
 * selections, the timer and closing arrive in Handle, which passes some on to Command and Notify.
 * The steps answer through the Set functions and SelectRow, which write into the controls. The
 * flag updating_ is held while those writes could raise notifications, so that the studio's own
 * changes aren't taken for the user's. Sizes are written for 96 DPI and go through Scaled, so a
 * new scale needs only new fonts and a new layout.
 */
#include "StudioWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "level_meter.h"
#include "tamberlo/message_text.h"
#include "waveform_view.h"
#include "wide_text.h"

using namespace studio_controls;

namespace {

// The prompt table's columns, in order, with their widths at 96 DPI.
struct Column {
  const wchar_t* title;
  int width;
};
// SetRow fills the cells by position, so a column added or moved here must be added or moved there
// too.
constexpr Column kColumns[] = {{L"Number", 60}, {L"Name", 140},   {L"Text", 280}, {L"State", 90},
                               {L"Length", 70}, {L"Checks", 150}, {L"Take", 90}};

// The layout at 96 DPI, in pixels.
constexpr int kMargin = 8;
constexpr int kRowHeight = 24;         // the language row, an option's row
constexpr int kLanguageWidth = 130;    // the drop-down list
constexpr int kPromptTextPixels = 36;  // the text to read, from a step back
constexpr int kPromptTextLines = 3;
constexpr int kWaveformHeight = 56;  // under the text, as tall as a line of it and a half
constexpr int kOptionLabelWidth = 170;
constexpr int kOptionFieldWidth = 190;
// Of the client area: the constructor adds the frame and the menu bar around it.
constexpr int kWindowWidth = 1100;
constexpr int kWindowHeight = 700;
// WS_CLIPCHILDREN keeps the window from painting its background over the controls, which would
// flicker on resizing.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr UINT_PTR kTickTimer = 1;

// CommitOption and SetOptions both read fields through this, so the text sent to the steps and the
// text compared with theirs are converted alike.
std::string Utf8(const std::wstring& wide) { return tamberlo::EscapedName(std::filesystem::path(wide)); }

// The buffer has one place more than the length for the terminator the call writes. The second
// resize cuts the string to the characters really copied, which drops the terminator.
std::wstring TextOf(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), length + 1)));
  return text;
}

// Goes by the window class, ignoring case. With no focus window the name stays empty from its
// initialisation and the answer is false.
bool IsTextField(HWND control) {
  wchar_t name[32] = {};
  ::GetClassNameW(control, name, 32);
  return ::lstrcmpiW(name, WC_EDITW) == 0;
}

// The high bit means held down. GetKeyState gives the state as of the message being handled, so
// Shift+Enter is judged as it was typed.
bool Down(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// The order matters: the menu must be there before the frame is sized, the controls before
// MakeFonts hands them their fonts, and the fonts before LayOut measures the label. The timer
// comes last, so the first tick finds a complete window.
StudioWindow::StudioWindow(HINSTANCE instance, tamberlo::studio::StudioDialogs& dialogs,
                           tamberlo::studio::Messages& messages, tamberlo::studio::Player& player,
                           tamberlo::studio::Recorder& recorder, tamberlo::studio::Remembered& remembered)
    : recorder_(recorder), steps_(*this, dialogs, messages, player, recorder, remembered) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &StudioWindow::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A class brush may be a system colour's index plus one in place of a brush handle.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  ::RegisterClassExW(&windowClass);
  // The last argument carries this object to WindowProc, which sets window_ at WM_NCCREATE, before
  // this call returns.
  window_ = ::CreateWindowExW(0, kWindowClass, Wide(tamberlo::studio::kStudioName).c_str(), kWindowStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  dpi_ = ::GetDpiForWindow(window_);
  // GetDpiForWindow gives 0 on failure, which would scale every size to nothing.
  if (dpi_ == 0) dpi_ = 96;
  MakeMenus();
  CreateControls();
  MakeFonts();
  // The designed size, on the work area of the monitor the window is on.
  RECT frame{0, 0, Scaled(kWindowWidth), Scaled(kWindowHeight)};
  ::AdjustWindowRectExForDpi(&frame, kWindowStyle, TRUE, 0, dpi_);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // A window larger than the work area is cut to it, and then centred: on a work area 1024 pixels
  // wide, a frame of over 1100 becomes 1024 and starts at its left edge.
  const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
  const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
  ::SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
  ::SetTimer(window_, kTickTimer, kTickMilliseconds, nullptr);
}

// window_ is already null when the user closed the window. Otherwise the pointer to this object is
// cleared first, so the messages DestroyWindow sends go to the default procedure and neither reach
// the steps nor post a quit.
StudioWindow::~StudioWindow() {
  if (window_ != nullptr) {
    ::KillTimer(window_, kTickTimer);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  // The window owns its menu but not the shortcut table or the fonts. The fonts go after the
  // window, whose controls draw with them.
  if (shortcuts_ != nullptr) ::DestroyAcceleratorTable(shortcuts_);
  if (font_ != nullptr) ::DeleteObject(font_);
  if (largeFont_ != nullptr) ::DeleteObject(largeFont_);
}

// MulDiv rounds to the nearest pixel: at 144 DPI a row of 24 becomes 36, at 120 DPI a margin of 8
// becomes 10.
int StudioWindow::Scaled(int pixels) const { return ::MulDiv(pixels, static_cast<int>(dpi_), 96); }

// The text after a tab only shows a shortcut. The table made at the end is what makes Ctrl+O and
// Ctrl+B work, and it sends the same command ids as the menu items.
void StudioWindow::MakeMenus() {
  const HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, kOpenCommand, L"&Open list...\tCtrl+O");
  ::AppendMenuW(file, MF_STRING, kBuildCommand, L"&Build bank and header\tCtrl+B");
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, kQuitCommand, L"E&xit");
  const HMENU help = ::CreatePopupMenu();
  int id = kFirstKeyHelpCommand;
  // These items are there to be read: greyed, they send no command, so Command has no case for
  // their ids.
  for (const auto& [key, words] : tamberlo::studio::StudioSteps::Keys()) {
    ::AppendMenuW(help, MF_STRING | MF_GRAYED, static_cast<UINT_PTR>(id++), Wide(key + "\t" + words).c_str());
  }
  const HMENU bar = ::CreateMenu();
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"&Help");
  ::SetMenu(window_, bar);
  // With FVIRTKEY the letter is a virtual key code, which for letters is the capital.
  ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'O', kOpenCommand}, {FCONTROL | FVIRTKEY, 'B', kBuildCommand}};
  shortcuts_ = ::CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

// The controls are made without a size, which LayOut gives them. The order of making is also the
// order in which Tab visits them.
void StudioWindow::CreateControls() {
  // For a child window the menu argument holds its control id.
  const auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id) {
    return ::CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  languageLabel_ = make(WC_STATICW, L"Language:", SS_LEFT | SS_CENTERIMAGE, 0, kLanguageLabelId);
  languages_ = make(WC_COMBOBOXW, L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, kLanguageId);
  meter_ = level_meter::Create(window_, kMeterId);
  // SS_NOPREFIX shows an ampersand in a prompt as it is, where a label would underline the next
  // letter. SS_EDITCONTROL wraps the text as a multi-line edit field does.
  promptText_ = make(WC_STATICW, L"", SS_CENTER | SS_NOPREFIX | SS_EDITCONTROL, 0, kPromptTextId);
  waveform_ = waveform_view::Create(window_, kWaveformId);
  flags_ = make(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, 0, kFlagsId);
  // One row at most is selected, which matches the single index the steps keep, and it stays
  // visible while the focus is in a setting.
  prompts_ = make(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE,
                  kPromptsId);
  ListView_SetExtendedListViewStyle(prompts_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The structure also serves for reading a title back, so its pointer isn't const; inserting a
    // column only reads it.
    column.pszText = const_cast<wchar_t*>(kColumns[i].title);
    column.cx = Scaled(kColumns[i].width);
    column.iSubItem = i;
    ListView_InsertColumn(prompts_, i, &column);
  }
  // A line of text rather than a status bar: its text is the window's own,
  // which screen readers and programs that drive the studio read.
  status_ = make(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_CENTERIMAGE, WS_EX_STATICEDGE, kStatusId);
  ::SetFocus(prompts_);
}

// The system's message font at the window's scale, and the same face
// large for the text to read.
void StudioWindow::MakeFonts() {
  // Runs at the start and again when the scale or the system's message font changes, so it
  // replaces fonts that may already exist.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
    // A negative height asks for the height of the characters, without the line's inner spacing.
    metrics.lfMessageFont.lfHeight = -Scaled(12);
    ::lstrcpyW(metrics.lfMessageFont.lfFaceName, L"Segoe UI");
  }
  if (font_ != nullptr) ::DeleteObject(font_);
  if (largeFont_ != nullptr) ::DeleteObject(largeFont_);
  font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);
  LOGFONTW large = metrics.lfMessageFont;
  large.lfHeight = -Scaled(kPromptTextPixels);
  largeFont_ = ::CreateFontIndirectW(&large);
  // Goes through whatever children exist now. The settings' controls are made later, so SetOptions
  // gives them the font itself.
  for (HWND control = ::GetWindow(window_, GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(control == promptText_ ? largeFont_ : font_), TRUE);
  }
  // This puts back the designed widths, also for a column the user has dragged.
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    ListView_SetColumnWidth(prompts_, i, Scaled(kColumns[i].width));
  }
}

// Places everything from the client size, the scale and the label's width, keeping nothing between
// calls, so it can run at any time once the controls and fonts exist. Widths and heights that
// could fall below zero in a small window are held at 1.
void StudioWindow::LayOut() {
  RECT client{};
  ::GetClientRect(window_, &client);
  const int margin = Scaled(kMargin);
  const int row = Scaled(kRowHeight);
  const int right = client.right - margin;
  // The status line has the lowest row across the full width; the prompt table ends a margin above
  // it.
  const int bottom = client.bottom - row;
  ::MoveWindow(status_, 0, bottom, client.right, row, TRUE);

  // A fresh device context has the system's default font, so the label's own must be selected to
  // measure it, and the former one put back before release.
  HDC dc = ::GetDC(languageLabel_);
  const HGDIOBJ previous = ::SelectObject(dc, font_);
  SIZE label{};
  const std::wstring labelText = TextOf(languageLabel_);
  ::GetTextExtentPoint32W(dc, labelText.c_str(), static_cast<int>(labelText.size()), &label);
  ::SelectObject(dc, previous);
  ::ReleaseDC(languageLabel_, dc);
  int x = margin;
  ::MoveWindow(languageLabel_, x, margin, label.cx + Scaled(4), row, TRUE);
  x += label.cx + Scaled(8);
  // A drop-down list's height is its list's; the closed box keeps its own.
  ::MoveWindow(languages_, x, margin, Scaled(kLanguageWidth), row * 8, TRUE);
  x += Scaled(kLanguageWidth) + margin;
  ::MoveWindow(meter_, x, margin, std::max(right - x, 1), row, TRUE);

  int y = margin + row + margin;
  // A quarter is added for the space between lines: at 96 DPI, 36 * 3 * 5 / 4 = 135 pixels.
  const int textHeight = Scaled(kPromptTextPixels) * kPromptTextLines * 5 / 4;
  ::MoveWindow(promptText_, margin, y, std::max<int>(right - margin, 1), textHeight, TRUE);
  y += textHeight + margin;
  // Shared three to two by the waveform and its flags. With a client 1100 wide at 96 DPI this is
  // 1084: the waveform gets 650, the flags 433 less the margin, 425.
  const int wide = std::max<int>(right - margin, 1);
  const int waveformHeight = Scaled(kWaveformHeight);
  ::MoveWindow(waveform_, margin, y, wide * 3 / 5, waveformHeight, TRUE);
  ::MoveWindow(flags_, margin + wide * 3 / 5 + margin, y, std::max(wide * 2 / 5 - margin, 1), waveformHeight, TRUE);
  y += waveformHeight + margin;

  // The settings keep their width on the right and the table takes the rest. With a client 1100
  // wide at 96 DPI they need 170 + 190 + 8 = 368 and start at 1092 - 368 = 724, and the table runs
  // from 8 to 716.
  const int optionsWidth = Scaled(kOptionLabelWidth + kOptionFieldWidth) + margin;
  const int optionsLeft = std::max(right - optionsWidth, margin);
  ::MoveWindow(prompts_, margin, y, std::max(optionsLeft - 2 * margin, 1), std::max(bottom - margin - y, 1), TRUE);
  int optionY = y;
  for (const Option& option : options_) {
    // A check box carries its own label, so it takes the width of label and field together.
    if (option.flag) {
      ::MoveWindow(option.field, optionsLeft, optionY, optionsWidth, row, TRUE);
    } else {
      ::MoveWindow(option.label, optionsLeft, optionY, Scaled(kOptionLabelWidth), row, TRUE);
      ::MoveWindow(option.field, optionsLeft + Scaled(kOptionLabelWidth) + margin, optionY, Scaled(kOptionFieldWidth),
                   row, TRUE);
    }
    optionY += row + Scaled(4);
  }
}

void StudioWindow::Show(int how) {
  ::ShowWindow(window_, how);
  ::UpdateWindow(window_);
}

LRESULT CALLBACK StudioWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE brings the object's pointer, which is kept in the window for all later messages.
  // The few sent before it find none and get the default handling.
  if (message == WM_NCCREATE) {
    auto* studio = static_cast<StudioWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    studio->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(studio));
  }
  auto* studio = reinterpret_cast<StudioWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (studio == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  // The last message a window gets. The null window_ tells the destructor that there is nothing
  // left to destroy.
  if (message == WM_NCDESTROY) {
    // Gone: nothing of the window is touched again.
    studio->window_ = nullptr;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return studio->Handle(message, wParam, lParam);
}

// The steps show their own failures; nothing throws out of here.
LRESULT StudioWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kTickTimer) steps_.Tick();
      return 0;
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY:
      Notify(*reinterpret_cast<const NMHDR*>(lParam));
      return 0;
    case WM_SIZE:
      LayOut();
      return 0;
    case WM_GETMINMAXINFO: {
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
      // The smallest size the user can drag the window to, its frame included.
      limits.ptMinTrackSize = {Scaled(640), Scaled(420)};
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // Labels and the text to read on the window's own colour.
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
      // The system owns this brush, so it must not be deleted.
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_DPICHANGED: {
      // Dragged onto a monitor of another scale: where the user put it, at
      // the size Windows suggests for the new scale.
      dpi_ = HIWORD(wParam);
      MakeFonts();
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      // Called here as well because WM_SIZE comes only if the size really changed, while the scale
      // has changed in any case.
      LayOut();
      return 0;
    }
    case WM_SETTINGCHANGE:
      // The user chose another font or size for messages.
      if (wParam == SPI_SETNONCLIENTMETRICS) {
        MakeFonts();
        LayOut();
      }
      break;
    // The answer is the message's result, so it must be sent, not posted.
    case kInputListeningMessage:
      return recorder_.Listening() ? 1 : 0;
    case kInputSamplesMessage:
      // The Recorder interface has no count of samples, only the system's capture behind it has;
      // with another recorder the answer is 0.
      if (const auto* capture = dynamic_cast<const tamberlo::studio::CaptureRecorder*>(&recorder_)) {
        return static_cast<LRESULT>(capture->Capture().SamplesArrived());
      }
      return 0;
    case WM_CLOSE:
      // A take in progress is kept; takes waiting for room are tried once
      // more, and the window stays while they wait (closed again, it goes).
      if (steps_.Close()) ::DestroyWindow(window_);
      return 0;
    case WM_ENDSESSION:
      // The system shuts down or the user logs off, which closes no window:
      // a take in progress is kept all the same.
      if (wParam != FALSE) steps_.Close();
      return 0;
    // Reached when the user closes the window. The quit message ends the program's message loop.
    case WM_DESTROY:
      ::KillTimer(window_, kTickTimer);
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

// Menu items, shortcuts and controls all arrive here. Fixed ids are handled first; whatever is
// left is looked up among the settings by its control.
void StudioWindow::Command(int id, int code, HWND control) {
  switch (id) {
    case kOpenCommand:
      steps_.OpenClick();
      return;
    case kBuildCommand:
      steps_.BuildClick();
      return;
    // Posted, so that Exit takes the same way through the steps' Close as the window's close
    // button.
    case kQuitCommand:
      ::PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    case kLanguageId:
      if (code == CBN_SELCHANGE && !updating_) {
        steps_.LanguageChosen(static_cast<int>(::SendMessageW(languages_, CB_GETCURSEL, 0, 0)));
      }
      return;
    // IsDialogMessageW turns Enter into this id. Key lets a plain Enter through to it only from a
    // text field; elsewhere Enter plays the prompt.
    case IDOK:
      // Enter in a setting's field: the field is done.
      if (Option* option = OptionOf(::GetFocus())) CommitOption(*option);
      return;
    default:
      break;
  }
  Option* option = OptionOf(control);
  if (option == nullptr || updating_) return;
  // A check box counts at once, a text field only when the focus leaves it, so the steps aren't
  // called with half-typed values.
  if ((option->flag && code == BN_CLICKED) || (!option->flag && code == EN_KILLFOCUS)) CommitOption(*option);
}

void StudioWindow::Notify(const NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(kPromptsId) || header.code != LVN_ITEMCHANGED || updating_) return;
  const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
  // Moving the selection gives one notice for the row left and one for the row entered, and a mere
  // change of focus gives one too. Only a row going from not selected to selected passes.
  if ((change.uNewState & LVIS_SELECTED) == 0 || (change.uOldState & LVIS_SELECTED) != 0) return;
  steps_.RowChosen(change.iItem);
  // A choice the steps refuse (while recording) leaves their own shown.
  if (steps_.Selected() != change.iItem) SelectRow(steps_.Selected());
}

// Null when the control is no setting's field. The pointer stays good because options_ grows only
// in the first SetOptions.
StudioWindow::Option* StudioWindow::OptionOf(HWND field) {
  const auto found = std::find_if(options_.begin(), options_.end(), [&](const Option& o) { return o.field == field; });
  return found == options_.end() ? nullptr : &*found;
}

void StudioWindow::CommitOption(Option& option) {
  const std::string text = option.flag ? (::SendMessageW(option.field, BM_GETCHECK, 0, 0) == BST_CHECKED ? "on" : "")
                                       : Utf8(TextOf(option.field));
  // Enter and then leaving the field would both commit the same text; the second time stops here.
  if (text == option.committed) return;
  // Set before the call, because the steps may answer with SetOptions, which writes the text they
  // settled on; set afterwards, this would overwrite it.
  option.committed = text;
  steps_.OptionChanged(option.key, text);
}

// For the message loop: true means the message is dealt with and must not be dispatched again. Key
// comes before IsDialogMessageW, which would otherwise use the arrows, Enter and Escape to move
// between controls.
bool StudioWindow::PreTranslate(MSG& message) {
  if (::TranslateAcceleratorW(window_, shortcuts_, &message)) return true;
  if (Key(message)) return true;
  return ::IsDialogMessageW(window_, &message) != FALSE;
}

// The studio's keys, before any control sees them: wherever the focus is
// in this window, but in a text field, and without Ctrl or Alt (the
// menus' own). A key held down acts once, but moving through the list.
bool StudioWindow::Key(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  // Keys meant for another window of the same thread, such as a dialog, are left alone.
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  if (IsTextField(::GetFocus()) || Down(VK_CONTROL) || Down(VK_MENU)) return false;
  // Bit 30 says the key was already down before this message, so it is a repeat.
  const bool repeated = (message.lParam & (1 << 30)) != 0;
  const auto key = static_cast<int>(message.wParam);
  // Repeats of the studio's keys are swallowed, not passed on, or the focused control would act on
  // them. Without this, holding Space would start and stop takes in turn. Repeats of other keys go
  // on as usual.
  if (repeated && key != VK_DOWN && key != VK_UP) {
    return key == VK_SPACE || key == VK_ESCAPE || key == VK_RETURN || key == 'N' || key == VK_LEFT || key == VK_RIGHT ||
           key == VK_DELETE;
  }
  switch (key) {
    case VK_SPACE:
      steps_.SpaceKey();
      return true;
    case VK_ESCAPE:
      steps_.EscapeKey();
      return true;
    case VK_RETURN:
      Down(VK_SHIFT) ? steps_.ShiftEnterKey() : steps_.EnterKey();
      return true;
    case VK_DOWN:
      steps_.DownKey();
      return true;
    case VK_UP:
      steps_.UpKey();
      return true;
    // The virtual key is the same with and without Shift, so both n and N arrive here.
    case 'N':
      steps_.NKey();
      return true;
    case VK_LEFT:
      steps_.LeftKey();
      return true;
    case VK_RIGHT:
      steps_.RightKey();
      return true;
    case VK_DELETE:
      steps_.DeleteKey();
      return true;
    default:
      return false;
  }
}

void StudioWindow::SetCaption(const std::string& text) { ::SetWindowTextW(window_, Wide(text).c_str()); }

// The whole list is replaced each time; a selected of -1 leaves the box with no choice.
void StudioWindow::SetLanguages(const std::vector<std::string>& items, int selected) {
  updating_ = true;
  ::SendMessageW(languages_, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    ::SendMessageW(languages_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  }
  ::SendMessageW(languages_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  updating_ = false;
}

// Drawing is off while the table is refilled, so a long list doesn't flicker row by row. Deleting
// the rows drops the selection too, so it has to be set again through SelectRow.
void StudioWindow::SetRows(const std::vector<tamberlo::studio::PromptRow>& rows) {
  updating_ = true;
  ::SendMessageW(prompts_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(prompts_);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<wchar_t*>(L"");
    // The row must exist before its cells can be set, so it goes in empty and SetRow fills it.
    ListView_InsertItem(prompts_, &item);
    SetRow(i, rows[static_cast<std::size_t>(i)]);
  }
  ::SendMessageW(prompts_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(prompts_, nullptr, TRUE);
  updating_ = false;
}

void StudioWindow::SetRow(int index, const tamberlo::studio::PromptRow& row) {
  // In the order of kColumns.
  const std::string* cells[] = {&row.number, &row.name, &row.text, &row.state, &row.length, &row.checks, &row.take};
  for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
    // The list view's macro wants a writable buffer, hence a named string instead of a temporary.
    std::wstring text = Wide(*cells[column]);
    ListView_SetItemText(prompts_, index, column, text.data());
  }
}

void StudioWindow::SelectRow(int index) {
  // A plain flag, not a count: a function that holds it must not call another that does, or it
  // would be cleared too early. SetRows may call SetRow because that one leaves it alone.
  updating_ = true;
  // Index -1 means all rows, so the old selection is cleared first; with an index below zero,
  // nothing is selected after it.
  ListView_SetItemState(prompts_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (index >= 0) {
    ListView_SetItemState(prompts_, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(prompts_, index, FALSE);
  }
  updating_ = false;
}

void StudioWindow::SetPromptText(const std::string& text) { ::SetWindowTextW(promptText_, Wide(text).c_str()); }

void StudioWindow::SetPromptSound(const tamberlo::studio::PromptSound& sound) {
  waveform_view::SetPoints(waveform_, sound.waveform);
  std::string lines;
  // The line break goes before each entry but the first, so no empty line is left at the end: two
  // flags and a note give three lines.
  for (const std::string& flag : sound.flags) lines += (lines.empty() ? "" : "\n") + flag;
  if (!sound.note.empty()) lines += (lines.empty() ? "" : "\n") + sound.note;
  ::SetWindowTextW(flags_, Wide(lines).c_str());
}

void StudioWindow::SetMeter(const tamberlo::studio::MeterReading& meter) { level_meter::SetReading(meter_, meter); }

// The first call with settings makes their controls; later calls only fill them, which keeps the
// focus and the tab order.
void StudioWindow::SetOptions(const std::vector<tamberlo::studio::OptionField>& options) {
  updating_ = true;
  // Asked once before the loop, since options_ grows inside it: asked again on each turn, only the
  // first setting would get controls.
  const bool made = !options_.empty();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const tamberlo::studio::OptionField& given = options[i];
    if (!made) {
      Option option;
      option.key = given.key;
      option.flag = given.flag;
      const int labelId = kFirstOptionLabelId + static_cast<int>(i);
      const int fieldId = kFirstOptionFieldId + static_cast<int>(i);
      const auto make = [&](const wchar_t* cls, const std::string& text, DWORD style, DWORD exStyle, int id) {
        return ::CreateWindowExW(exStyle, cls, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
      };
      if (given.flag) {
        option.field = make(WC_BUTTONW, given.label, WS_TABSTOP | BS_AUTOCHECKBOX, 0, fieldId);
      } else {
        option.label = make(WC_STATICW, given.label + ":", SS_LEFT | SS_CENTERIMAGE, 0, labelId);
        option.field = make(WC_EDITW, "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, fieldId);
        // What empty means, shown in the empty field.
        ::SendMessageW(option.field, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Wide(given.hint).c_str()));
        ::SendMessageW(option.label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
      }
      ::SendMessageW(option.field, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
      options_.push_back(option);
    }
    // Found by key, not by position, so a later call may give the settings in another order or
    // only some of them; a key without a control is skipped.
    const auto found =
        std::find_if(options_.begin(), options_.end(), [&](const Option& o) { return o.key == given.key; });
    if (found == options_.end()) continue;
    // What the steps gave counts as committed, so leaving the field without a change calls
    // nothing.
    found->committed = given.text;
    // A field that already shows the text isn't written again, which would move the caret to the
    // start while the user is in it.
    if (found->flag) {
      ::SendMessageW(found->field, BM_SETCHECK, given.text.empty() ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (Utf8(TextOf(found->field)) != given.text) {
      ::SetWindowTextW(found->field, Wide(given.text).c_str());
    }
  }
  updating_ = false;
  // New controls have no size until they are laid out.
  if (!made) LayOut();
}

void StudioWindow::SetStatus(const std::string& text) { ::SetWindowTextW(status_, Wide(text).c_str()); }
