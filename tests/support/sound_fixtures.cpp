/*
 * Writes a mono 16-bit FLAC through libsndfile in one call, and throws if the open fails or fewer
 * frames are taken than given.
 */
#include "sound_fixtures.h"

#include <sndfile.h>

#include <stdexcept>
#include <string>

namespace tamberlo::testing {

void WriteFlac(const std::filesystem::path& path, const std::vector<double>& levels, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
#ifdef _WIN32
  SNDFILE* file = sf_wchar_open(path.c_str(), SFM_WRITE, &info);
#else
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
#endif
  // A failed open leaves no handle, so the null argument asks for the library's last open error.
  if (file == nullptr) throw std::runtime_error(std::string("cannot write a FLAC: ") + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(levels.size());
  const sf_count_t written = sf_writef_double(file, levels.data(), frames);
  // Closed before the count is checked, so the throw does not leak the handle.
  sf_close(file);
  if (written != frames) throw std::runtime_error("the FLAC was written short");
}

}  // namespace tamberlo::testing
