#pragma once

// What a signal holds at which frequencies, through kissfft: short Hann
// windowed frames, their power by frequency.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tamberlo::measure {

// Samples in one frame of a spectrum: at 48 kHz 10.7 ms, at 8 kHz 64 ms.
inline constexpr std::size_t kSpectrumFrame = 512;

// How far the energy above hz lies below the signal's whole energy, in dB
// (-inf when there is none above it); nothing for silence or a signal
// shorter than one frame's worth of sound.
std::optional<double> EnergyAboveDb(std::span<const float> signal, std::uint32_t rate, double hz);

// A picture of the signal's power: columns from its start to its end, rows
// from 0 Hz (row 0) to half the rate, each cell the power there in dBFS (a
// full-scale sine gives about 0 in its row, the window's spread included),
// at least floorDb.
struct Spectrogram {
  std::size_t columns = 0;
  std::size_t rows = 0;
  std::vector<float> db;  // row-major: db[row * columns + column]
  float At(std::size_t row, std::size_t column) const { return db[row * columns + column]; }
};
Spectrogram MakeSpectrogram(std::span<const float> signal, std::uint32_t rate, std::size_t columns, std::size_t rows,
                            double floorDb);

}  // namespace tamberlo::measure
