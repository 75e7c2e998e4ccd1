#pragma once

#include <QByteArray>
#include <memory>

#include "form_steps.h"

class QAudioFormat;
class QAudioSink;
class QBuffer;

// Plays from memory on the desktop's default sound output (Qt Multimedia).
// Without one, or when the output refuses the sound, it plays nothing and
// says why.
class SoundOutputPlayer : public tamberlo::window::Player {
 public:
  SoundOutputPlayer();
  ~SoundOutputPlayer() override;
  std::string Play(std::span<const std::uint8_t> samples, std::uint32_t rate) override;
  // Plays bytes of any format the output takes (16-bit takes in the
  // studio), with the same hand-over and the same reasons for silence.
  std::string PlayBytes(QByteArray bytes, const QAudioFormat& format);
  void Stop() override;
  bool Playing() const override;

 private:
  QByteArray samples_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioSink> sink_;
};
