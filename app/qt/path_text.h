#pragma once

// Paths to and from Qt's text, through UTF-16 on every system, so that no
// name is lost to a narrow code page.

#include <QString>
#include <filesystem>

inline std::filesystem::path PathFromText(const QString& text) { return std::filesystem::path(text.toStdU16String()); }
inline QString TextFromPath(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }
