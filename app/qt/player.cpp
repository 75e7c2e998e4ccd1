/*
 * Plays one sound at a time by letting an audio sink pull from a buffer over samples_, so the
 * bytes must outlive the buffer and the buffer the sink. Play describes its samples as 8-bit mono
 * and leaves the rest to PlayBytes.
 */
#include "player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <string>

#include "tamberlo/message_text.h"
#include "tamberlo/sound_output.h"

SoundOutputPlayer::SoundOutputPlayer() = default;

SoundOutputPlayer::~SoundOutputPlayer() { Stop(); }

std::string SoundOutputPlayer::Play(std::span<const std::uint8_t> samples, std::uint32_t rate) {
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(rate));
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::UInt8);
  // A deep copy, since the sink still reads after Play has returned, when the caller's span may be
  // gone.
  return PlayBytes(QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size())),
                   format);
}

std::string SoundOutputPlayer::PlayBytes(QByteArray bytes, const QAudioFormat& format) {
  // Must come before samples_ is replaced under a running sink; a refused sound therefore also
  // ends the current one.
  Stop();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return tamberlo::sound::kNoSoundOutputText;
  const auto rate = static_cast<std::uint32_t>(format.sampleRate());
  if (!device.isFormatSupported(format)) {
    return "the sound output cannot play " + std::to_string(format.bytesPerSample() * 8) + "-bit mono at " +
           std::to_string(rate) + " Hz";
  }
  samples_ = std::move(bytes);
  buffer_ = std::make_unique<QBuffer>(&samples_);
  buffer_->open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  sink_->setBufferSize(tamberlo::sound::SamplesIn(tamberlo::sound::kAheadMilliseconds, rate) * format.bytesPerFrame());
  sink_->start(buffer_.get());
  if (sink_->error() == QAudio::NoError) return {};
  Stop();
  return "the sound output " + tamberlo::Quoted(device.description().toStdString()) + " could not be opened";
}

void SoundOutputPlayer::Stop() {
  if (sink_) sink_->stop();
  sink_.reset();
  buffer_.reset();
}

// At the end of the data the sink turns idle, so this becomes false without a call to Stop.
bool SoundOutputPlayer::Playing() const { return sink_ && sink_->state() == QAudio::ActiveState; }
