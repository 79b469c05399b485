// A page for tests of the web backend: time stands still until the game yields, and each yield
// delivers whatever comes next (a scripted key, the animation frame asked for) or jumps to the
// deadline, so waits end exactly when a browser would end them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/web/page.h"
#include "platform/web/page_platform.h"

namespace korva::test {

// A wait that could never end: nothing is left in the script that would wake it.
struct WaitedForever {};

struct PutPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

class ScriptedPage final : public Page {
 public:
  // Animation frames come at this pace, counted from the start.
  static constexpr Duration kFrameInterval = std::chrono::microseconds{16667};

  void attach(PagePlatform& platform) { platform_ = &platform; }
  // A key that goes down `after` from the start of the test (it keeps its own text alive).
  void press(std::string key, Duration after, DomKeyDown flags = {}) {
    keys_.push_back({std::move(key), after, flags, KeyEvent::Down});
  }
  // A key that comes up `after` from the start.
  void release(std::string key, Duration after) {
    keys_.push_back({std::move(key), after, {}, KeyEvent::Up});
  }
  // The page loses the focus `after` from the start.
  void loseFocus(Duration after) { keys_.push_back({{}, after, {}, KeyEvent::FocusLost}); }
  // The page is hidden `after` from the start, and its players resume `after` from the start.
  void pause(Duration after) { keys_.push_back({{}, after, {}, KeyEvent::Paused}); }
  void resume(Duration after) { keys_.push_back({{}, after, {}, KeyEvent::Resumed}); }

  Instant now() override { return now_; }
  void yieldUntil(std::optional<Instant> deadline) override;
  void requestAnimationFrame() override {
    ++framesRequested;
    frameAsked_ = true;
  }
  void putPicture(std::span<const std::uint8_t> rgba, int width, int height) override {
    pictures.push_back({width, height, {rgba.begin(), rgba.end()}});
  }
  void wantSound() override { ++soundWanted; }
  void tellPlaying(bool playing) override { playingTold.push_back(playing); }
  void showNotes(const std::vector<NoteLine>& notes, const std::vector<NoteLine>& meter) override {
    shownNotes.push_back({notes, meter});
  }

  long yields = 0;
  long framesRequested = 0;
  long soundWanted = 0;
  std::vector<bool> playingTold;
  std::vector<PutPicture> pictures;
  struct ShownNotes {
    std::vector<NoteLine> notes;
    std::vector<NoteLine> meter;
  };
  std::vector<ShownNotes> shownNotes;
  // What the platform answered for each key: whether the browser's action was stopped.
  std::vector<bool> actionsStopped;

 private:
  enum class KeyEvent { Down, Up, FocusLost, Paused, Resumed };
  struct Key {
    std::string text;
    Duration after;
    DomKeyDown flags;
    KeyEvent event;
  };
  Instant nextFrameTime() const;

  PagePlatform* platform_ = nullptr;
  Instant now_{};
  bool frameAsked_ = false;
  std::deque<Key> keys_;  // in time order: key events, focus losses, pauses and resumes
};

inline Instant ScriptedPage::nextFrameTime() const {
  const auto frames = now_.time_since_epoch() / kFrameInterval + 1;
  return Instant{kFrameInterval * frames};
}

inline void ScriptedPage::yieldUntil(std::optional<Instant> deadline) {
  ++yields;
  std::optional<Instant> keyTime;
  if (!keys_.empty()) keyTime = Instant{keys_.front().after};
  std::optional<Instant> frameTime;
  if (frameAsked_) frameTime = nextFrameTime();
  const bool frameFirst = frameTime && (!keyTime || *frameTime <= *keyTime);
  const std::optional<Instant> next = frameFirst ? frameTime : keyTime;
  if (deadline && (!next || *deadline < *next)) {
    now_ = std::max(now_, *deadline);
    return;
  }
  if (!next) throw WaitedForever{};
  now_ = std::max(now_, *next);
  if (frameFirst) {
    frameAsked_ = false;
    platform_->animationFrame();
    return;
  }
  Key key = std::move(keys_.front());
  keys_.pop_front();
  switch (key.event) {
    case KeyEvent::Down: {
      DomKeyDown event = key.flags;
      event.key = key.text;
      actionsStopped.push_back(platform_->keyDown(event));
      break;
    }
    case KeyEvent::Up:
      platform_->keyUp(key.text);
      break;
    case KeyEvent::FocusLost:
      platform_->focusLost();
      break;
    case KeyEvent::Paused:
      platform_->pause();
      break;
    case KeyEvent::Resumed:
      platform_->resume();
      break;
  }
}

}  // namespace korva::test
