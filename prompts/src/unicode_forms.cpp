/*
 * Each platform has its own version, with one contract: the text goes whole to a normalizer, and
 * an error it reports gives back an unchanged copy, so a returned string is no proof of NFC.
 */
#include "unicode_forms.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winnls.h>

#include <filesystem>
#include <vector>

#include "tamberlo/utf8.h"
#else
#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#endif

namespace tamberlo::prompts {

#ifdef _WIN32
std::string ComposedForm(std::string_view text) {
  const std::wstring wide = std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
  // Without a buffer this call only estimates the length, which may exceed the result; the string
  // is therefore cut to the count the second call returns.
  const int length = ::NormalizeString(NormalizationC, wide.data(), static_cast<int>(wide.size()), nullptr, 0);
  if (length <= 0) return std::string(text);
  std::vector<wchar_t> composed(static_cast<std::size_t>(length));
  const int made =
      ::NormalizeString(NormalizationC, wide.data(), static_cast<int>(wide.size()), composed.data(), length);
  if (made <= 0) return std::string(text);
  return Utf16ToUtf8(std::wstring_view(composed.data(), static_cast<std::size_t>(made)));
}
#else
std::string ComposedForm(std::string_view text) {
  utf8proc_uint8_t* composed = nullptr;
  // The size is passed, so text needs no terminating zero. An "e" followed by U+0301, 3 bytes,
  // comes back as the 2 bytes of "é".
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &composed, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) return std::string(text);
  // utf8proc allocates the result with malloc, so it is released with free, even if copying it
  // throws.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
  return std::string(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length));
}
#endif

}  // namespace tamberlo::prompts
