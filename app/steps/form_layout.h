#pragma once

// The form as designed, in pixels at 96 DPI: where the window's client area
// sits on the screen, each control's place and caption, the list's row
// height and the font. The Win32 view lays itself out from this table; the
// Qt view's form description is checked against it by its test.

#include <array>

namespace tamberlo::window {

struct DesignedRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct DesignedControl {
  const char* name;
  const char* caption;  // "" where the handlers fill it in
  DesignedRect place;
};

inline constexpr const char* kFormName = "Form2";  // the caption until the form is shown
inline constexpr DesignedRect kDesignedClientArea{787, 214, 383, 512};

inline constexpr DesignedControl kDesignedEdit1{"Edit1", "", {24, 24, 304, 21}};
inline constexpr DesignedControl kDesignedButton1{"Button1", "...", {334, 22, 34, 23}};
inline constexpr DesignedControl kDesignedListBox1{"ListBox1", "", {24, 53, 304, 377}};
inline constexpr DesignedControl kDesignedComboBox1{"ComboBox1", "", {24, 449, 113, 21}};
inline constexpr DesignedControl kDesignedLabel1{"Label1", "Rate:", {163, 452, 27, 13}};
inline constexpr DesignedControl kDesignedEdit2{"Edit2", "", {192, 449, 82, 21}};
inline constexpr DesignedControl kDesignedTranslate{"Translate", "Translate(*.tb)", {280, 447, 88, 25}};
inline constexpr DesignedControl kDesignedLabel2{"Label2", "Label2", {24, 488, 44, 13}};

// Every control, in tab order (the labels take no focus).
inline constexpr std::array<const DesignedControl*, 8> kDesignedControls{
    &kDesignedTranslate, &kDesignedEdit1, &kDesignedButton1, &kDesignedListBox1,
    &kDesignedComboBox1, &kDesignedEdit2, &kDesignedLabel1,  &kDesignedLabel2};

inline constexpr int kListRowHeight = 13;  // whatever the style would choose
inline constexpr const char* kFontFamily = "Tahoma";
inline constexpr int kFontPixels = 11;

}  // namespace tamberlo::window
