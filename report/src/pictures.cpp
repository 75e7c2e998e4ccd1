/*
 * Turns a row's signals into text that a page can hold: the waveform as SVG points, the device
 * samples as a WAV file and the spectrogram as a four-bit BMP, the two files as base64 data: URIs.
 * Waveform thins the samples out to points, and WaveformPoints scales and writes them. The
 * functions share no state, and what they return depends on their arguments alone.
 */
#include "pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "format.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::report {
namespace {

// Sixteen colours from silence (near black) through violet and orange to
// the loudest (pale yellow), as blue, green, red, unused.
constexpr std::array<std::array<std::uint8_t, 4>, 16> kPalette = {{
    {16, 8, 4, 0},
    {40, 10, 20, 0},
    {72, 12, 40, 0},
    {100, 14, 64, 0},
    {120, 18, 90, 0},
    {128, 24, 116, 0},
    {124, 32, 140, 0},
    {112, 42, 164, 0},
    {96, 54, 186, 0},
    {76, 68, 206, 0},
    {56, 86, 224, 0},
    {36, 108, 238, 0},
    {22, 134, 248, 0},
    {26, 164, 252, 0},
    {70, 196, 252, 0},
    {150, 228, 252, 0},
}};
// The file header's 14 bytes and the info header's 40. With sixteen colours of four bytes the
// pixels start at 118.
constexpr std::size_t kBmpHeaders = 14 + 40;

// Lowest byte first, as BMP stores its numbers: 2835 in four bytes is 13 0B 00 00.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Drops a closing ".0" to keep the point lists short: 12.04 becomes "12", 12.5 stays.
std::string Number(double value) {
  std::string out = Decimal(value, 1);
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
  return out;
}

// SVG counts downwards, so 255 lands at 0, the top, and 0 at the full height.
double Y(std::uint8_t sample) { return (255 - sample) * kWaveformHeight / 255; }

}  // namespace

std::vector<WaveformPoint> Waveform(std::span<const std::uint8_t> samples) {
  std::vector<WaveformPoint> points;
  const std::size_t n = samples.size();
  // Up to two samples a column, each is drawn as itself, spread from 0 to the full width. A single
  // sample is set at 0, as n - 1 would divide by zero; no samples give no points.
  if (n <= 2 * kWaveformColumns) {
    for (std::size_t i = 0; i < n; ++i)
      points.push_back(
          {n == 1 ? 0 : static_cast<double>(i) * kWaveformColumns / static_cast<double>(n - 1), samples[i]});
    return points;
  }
  for (std::size_t c = 0; c < kWaveformColumns; ++c) {
    // Each column ends where the next begins, so no sample is lost or taken twice. Were there 600
    // columns for 1500 samples, the first would take samples 0 and 1, the second 2 to 4. More than
    // two samples a column on average leaves none empty, which reading the extremes relies on.
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(c * n / kWaveformColumns);
    const auto end = samples.begin() + static_cast<std::ptrdiff_t>((c + 1) * n / kWaveformColumns);
    const auto [low, high] = std::minmax_element(begin, end);
    points.push_back({static_cast<double>(c) + 0.25, *low});
    points.push_back({static_cast<double>(c) + 0.75, *high});
  }
  return points;
}

std::string WaveformPoints(std::span<const std::uint8_t> samples) {
  std::string points;
  for (const WaveformPoint& point : Waveform(samples)) {
    if (!points.empty()) points += ' ';
    points += Number(point.x) + "," + Number(Y(point.sample));
  }
  return points;
}

std::string WavDataUri(std::span<const std::uint8_t> samples, std::uint32_t rate) {
  // The header states how many sample bytes follow, so it has to be made from the same span that
  // is appended.
  const auto header = MonoPcmWavHeader(static_cast<std::uint32_t>(samples.size()), rate, 8);
  std::vector<std::uint8_t> wav(header.begin(), header.end());
  wav.insert(wav.end(), samples.begin(), samples.end());
  return "data:audio/wav;base64," + Base64(wav);
}

std::string SpectrogramDataUri(const measure::Spectrogram& picture, double floorDb) {
  const std::size_t width = picture.columns;
  // Five pixels need three bytes and are padded to four.
  const std::size_t rowBytes = ((width + 1) / 2 + 3) & ~std::size_t{3};  // two pixels a byte, rows of whole words
  const std::size_t pixelStart = kBmpHeaders + 4 * kPalette.size();
  std::vector<std::uint8_t> bmp = {'B', 'M'};
  Put(bmp, static_cast<std::uint32_t>(pixelStart + rowBytes * picture.rows), 4);
  Put(bmp, 0, 4);
  Put(bmp, static_cast<std::uint32_t>(pixelStart), 4);
  Put(bmp, 40, 4);  // the info header's size
  Put(bmp, static_cast<std::uint32_t>(width), 4);
  Put(bmp, static_cast<std::uint32_t>(picture.rows), 4);  // positive: the bottom row first
  Put(bmp, 1, 2);                                         // planes
  Put(bmp, 4, 2);                                         // bits per pixel
  Put(bmp, 0, 4);                                         // no compression
  Put(bmp, static_cast<std::uint32_t>(rowBytes * picture.rows), 4);
  Put(bmp, 2835, 4);  // 72 dots per inch, across and down
  Put(bmp, 2835, 4);
  Put(bmp, static_cast<std::uint32_t>(kPalette.size()), 4);
  Put(bmp, 0, 4);
  for (const auto& colour : kPalette) bmp.insert(bmp.end(), colour.begin(), colour.end());
  // Row 0 is written first and so appears at the bottom of the picture.
  for (std::size_t row = 0; row < picture.rows; ++row) {
    std::vector<std::uint8_t> line(rowBytes, 0);
    for (std::size_t column = 0; column < width; ++column) {
      // The floor must be below zero. Against a floor of -80, a level of -20 gives 0.75 and colour
      // 12; levels above 0 or below the floor are held at the ends.
      const double share = std::clamp(1.0 - picture.At(row, column) / floorDb, 0.0, 1.0);
      // A share of exactly 1 would give 16, one past the palette.
      const auto index = static_cast<std::uint8_t>(std::min<double>(15, std::floor(share * 16)));
      // The left pixel of each pair takes the upper four bits.
      line[column / 2] |= column % 2 == 0 ? static_cast<std::uint8_t>(index << 4) : index;
    }
    bmp.insert(bmp.end(), line.begin(), line.end());
  }
  return "data:image/bmp;base64," + Base64(bmp);
}

std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each group of three bytes, begun or full: 4 bytes take 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Bytes missing from the last group count as zero here, and '=' stands for them below: the
    // single byte 77 gives "TQ==".
    const std::uint32_t word = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
    out += kDigits[word >> 18 & 63];
    out += kDigits[word >> 12 & 63];
    out += left > 1 ? kDigits[word >> 6 & 63] : '=';
    out += left > 2 ? kDigits[word & 63] : '=';
  }
  return out;
}

}  // namespace tamberlo::report
