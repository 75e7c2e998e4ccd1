/*
 * Implements the studio's file dialog, player and settings with Qt, converting between the
 * standard library's paths and samples and Qt's own types.
 */
#include "studio_parts.h"

#include <QAudioFormat>
#include <QDir>
#include <QFileDialog>

#include "path_text.h"

bool StudioOpenDialog::OpenList(const std::filesystem::path& start, std::filesystem::path& chosen) {
  const QString file = QFileDialog::getOpenFileName(owner_, QStringLiteral("Open a prompt list"), TextFromPath(start),
                                                    QStringLiteral("Prompt list (*.csv);;Any file (*)"));
  // Cancelling gives an empty name; chosen then keeps its old value.
  if (file.isEmpty()) return false;
  chosen = PathFromText(QDir::toNativeSeparators(file));
  return true;
}

std::string StudioPlayer::PlayDevice(std::span<const std::uint8_t> samples, std::uint32_t rate) {
  return output_.Play(samples, rate);
}

std::string StudioPlayer::PlayTake(std::span<const std::int16_t> samples, std::uint32_t rate) {
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(rate));
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  // QByteArray copies the bytes, so the sound does not depend on the caller's samples staying
  // alive. The length is in bytes: 100 samples make 200.
  return output_.PlayBytes(
      QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size_bytes())), format);
}

std::filesystem::path StudioSettings::LastList() const {
  // Before a list has been remembered, the value is missing and the text converted is empty.
  return PathFromText(settings_.value(QStringLiteral("lastList")).toString());
}

void StudioSettings::SetLastList(const std::filesystem::path& list) {
  settings_.setValue(QStringLiteral("lastList"), TextFromPath(list));
}
