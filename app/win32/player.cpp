/*
 * Plays one sound at a time on a worker thread. Each new sound stops the last one, copies its
 * samples and starts a worker, then waits on a promise until the output opens or fails; an empty
 * string means the sound began. stop_ asks the worker to end, and playing_ tells whether a sound
 * is still running.
 */
#include "player.h"

#include <cctype>

#include "tamberlo/sound_output.h"

namespace {

// An error's message as words that follow a colon.
std::string AfterAColon(const tamberlo::Exception& e) {
  std::string text = e.MessageWithDetail();
  // The cast is needed because tolower is undefined for a negative char.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

SystemSoundPlayer::~SystemSoundPlayer() { Stop(); }

std::string SystemSoundPlayer::Play(std::span<const std::uint8_t> samples, std::uint32_t rate) {
  // The old worker must be joined first, since it reads samples_ while it plays.
  Stop();
  samples_.assign(samples.begin(), samples.end());
  return Start([this, rate](const std::function<void()>& opened) {
    tamberlo::sound::PlayAndWait(samples_, rate, stop_, opened);
  });
}

std::string SystemSoundPlayer::PlayTake(std::span<const std::int16_t> samples, std::uint32_t rate) {
  Stop();
  take_.assign(samples.begin(), samples.end());
  return Start(
      [this, rate](const std::function<void()>& opened) { tamberlo::sound::PlayAndWait(take_, rate, stop_, opened); });
}

std::string SystemSoundPlayer::Start(Sound sound) {
  stop_ = false;
  playing_ = true;
  std::promise<std::string> opened;
  std::future<std::string> reason = opened.get_future();
  worker_ = std::thread(&SystemSoundPlayer::PlayToTheEnd, this, std::move(sound), std::move(opened));
  std::string why = reason.get();
  if (!why.empty()) Stop();
  return why;
}

void SystemSoundPlayer::PlayToTheEnd(const Sound& sound, std::promise<std::string> opened) {
  // A failure after the opening calls tell a second time, but a promise takes only one value, so
  // told drops it.
  bool told = false;
  const auto tell = [&](std::string why) {
    if (!told) opened.set_value(std::move(why));
    told = true;
  };
  try {
    sound([&] { tell({}); });
  } catch (const tamberlo::sound::ENoSoundOutputError&) {
    tell(tamberlo::sound::kNoSoundOutputText);
  } catch (const tamberlo::Exception& e) {
    // Once the sound began, a failure only ends it early, as a stop would.
    tell(AfterAColon(e));
  } catch (const std::exception& e) {
    tell(e.what());
  }
  playing_ = false;
}

void SystemSoundPlayer::Stop() {
  stop_ = true;
  // Not joinable before the first sound or after an earlier join, so Stop can be repeated.
  if (worker_.joinable()) worker_.join();
  playing_ = false;
}

bool SystemSoundPlayer::Playing() const { return playing_; }
