// What firmware builds ask of tamberlo-cli, through the real program: a
// pack that loads no library it does not use.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

#ifndef _WIN32
// The libraries tamberlo-cli opened while running args, as the dynamic
// loader reports them (LD_DEBUG=files, into a file of the test's own).
std::string LibrariesOpenedBy(const std::vector<std::string>& args, const TempDir& dir) {
  const std::filesystem::path log = dir / "loader";
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", log.c_str(), 1);
  const Outcome run = RunCli(args, dir.path());
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string opened;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("loader.")) opened += testing::ReadText(entry.path());
  }
  return opened;
}

TEST(CliLoading, PackOpensNoSoundFileSpeechOrSoundOutputLibrary) {
  TempDir dir;
  std::filesystem::create_directory(dir / "recordings");
  WriteFile(dir / "recordings" / "1.wav", Wav(testing::Samples(100)));
  const std::string packed =
      LibrariesOpenedBy({"pack", (dir / "recordings").string(), "-o", (dir / "bank.tb").string(), "-q"}, dir);
  ASSERT_NE(packed.find("libc.so"), std::string::npos) << "the loader reported nothing:\n" << packed;
  for (const char* library : {"libsndfile", "libsoxr", "libebur128", "libespeak-ng", "libflite", "libpulse"}) {
    EXPECT_EQ(packed.find(library), std::string::npos) << library << " was opened by a plain pack";
  }
  // The same check sees a library that is opened when needed.
  const std::string prepared =
      LibrariesOpenedBy({"prepare", (dir / "recordings" / "1.wav").string(), "-o", (dir / "out").string(), "-q"}, dir);
  EXPECT_NE(prepared.find("libsndfile"), std::string::npos);
}
#endif

}  // namespace
}  // namespace tamberlo
