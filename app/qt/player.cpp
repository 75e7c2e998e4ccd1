#include "player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <iostream>

SoundOutputPlayer::SoundOutputPlayer() = default;

SoundOutputPlayer::~SoundOutputPlayer() { Stop(); }

void SoundOutputPlayer::Play(std::span<const std::uint8_t> samples, std::uint32_t rate) {
  Stop();
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(rate));
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::UInt8);
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    std::cerr << "tamberlo: there is no sound output to play the recording on\n";
    return;
  }
  if (!device.isFormatSupported(format)) {
    std::cerr << "tamberlo: the sound output cannot play 8-bit mono at " << rate << " Hz\n";
    return;
  }
  samples_ = QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size()));
  buffer_ = std::make_unique<QBuffer>(&samples_);
  buffer_->open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  sink_->start(buffer_.get());
}

void SoundOutputPlayer::Stop() {
  if (sink_) sink_->stop();
  sink_.reset();
  buffer_.reset();
}

bool SoundOutputPlayer::Playing() const { return sink_ && sink_->state() == QAudio::ActiveState; }
