#pragma once

// What the HTML report shows of a row, as text an HTML file holds: the
// device's samples as a waveform's points and as a WAV to play, the
// source's spectrogram as an image, each in a data: URI where it is a file.

#include <cstdint>
#include <span>
#include <string>

#include "tamberlo/report.h"
#include "tamberlo/spectrum.h"

namespace tamberlo::report {

// The waveform's points (Waveform) as SVG's polyline takes them, in a box
// of kWaveformColumns x kWaveformHeight.
inline constexpr double kWaveformHeight = 64;
std::string WaveformPoints(std::span<const std::uint8_t> samples);

// The samples as an 8-bit mono WAV at rate: "data:audio/wav;base64,...".
std::string WavDataUri(std::span<const std::uint8_t> samples, std::uint32_t rate);

// The spectrogram as a 16-colour bitmap, low frequencies at the bottom:
// "data:image/bmp;base64,...".
std::string SpectrogramDataUri(const measure::Spectrogram& picture, double floorDb);

std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace tamberlo::report
