// The game's platform in a web page: the keyboard, the clock, the presentation and the tones,
// each wait handing the browser its event loop back, with the picture kept current on the
// canvas. The page's glue feeds it key events and animation frames, and pulls its sound.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/chosen_keys.h"
#include "platform/clock.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/presentation.h"
#include "platform/seek_bar.h"
#include "platform/tone_generator.h"
#include "platform/web/canvas_presenter.h"
#include "platform/web/dom_keys.h"
#include "platform/web/page.h"
#include "platform/web/page_sound.h"
#include "platform/web/page_wait.h"

namespace korva {

class PagePlatform final : public Keyboard,
                           public Clock,
                           public Presentation,
                           public ToneOutput,
                           public PageWait,
                           public SeekBar {
 public:
  // Shows `picture` on the page's canvas from now on; the keys a player chose become the game's
  // by `keys`, when given, as it stands at each key (the page may change it meanwhile).
  PagePlatform(const Framebuffer& picture, Page& page, const KeyTranslation* keys = nullptr);

  // Called on the game's own stack each time a wait of the game's hands it back from the page,
  // to take what the page left for it meanwhile (the keys a player changed). The page must not
  // call into the game while it waits: its stack is unwound then.
  void setAfterEachWait(std::function<void()> after) { afterEachWait_ = std::move(after); }

  // A key went down on the page. Answers whether the browser's own action for it is stopped.
  bool keyDown(const DomKeyDown& key);
  // A key came up (KeyboardEvent.key): only Alt's matters, since Alt alone is a key press.
  // Answers whether it was one, which is news for a game waiting for a key.
  bool keyUp(std::string_view key);
  // The page lost the focus: the rest of whatever was held went elsewhere (Alt+Tab).
  void focusLost() { altAlone_ = false; }
  // The browser's animation frame came.
  void animationFrame() { presenter_.present(); }
  // The page was hidden: the game's clock stops, so a session in a hidden tab does not play on
  // without its players. Showing the page again does not resume it; the page asks the players
  // first and then calls resume().
  void pause();
  void resume();
  bool paused() const { return pausedAt_.has_value(); }
  // The page's audio, which pulls the tones' samples.
  PageSound& sound() { return sound_; }

  std::string pollKey() override { return queue_.pop(); }
  void waitKey() override;
  void waitForTypedKey() override;
  void discardTypedKeys() override { queue_.clear(); }

  // The page's clock less the time spent paused.
  Instant now() override;
  // Every wait goes through here, so the canvas catches up with the picture while the game
  // waits: the game's own and the network's.
  void yieldUntil(std::optional<Instant> deadline) override;
  void sleepUntil(Instant deadline) override;

  void waitUntilShown() override;
  void setPlaying(bool playing) override { page_.tellPlaying(playing); }
  void showNotes(const std::vector<NoteLine>& notes) override;
  void showMeter(const std::vector<NoteLine>& lines) override;

  // The replay's bar, shown by the page; a place the player picked on it waits for the replay.
  void showLength(long length, std::span<const Mark> marks) override {
    page_.showReplayLength(length, marks);
  }
  void showPlace(const Place& place) override { page_.showReplayPlace(place); }
  void showChecked(long through) override { page_.showReplayChecked(through); }
  std::optional<long> takePick() override { return std::exchange(pick_, std::nullopt); }
  void close() override { page_.closeReplayBar(); }
  void pickPlace(long at) { pick_ = at; }

  void startTone(int frequencyHz, Instant start, Duration length) override {
    const bool rested = sound_.resting();
    // The sound runs on the page's clock, which a pause does not stop.
    sound_.startTone(frequencyHz, start + pausedFor_, length);
    if (rested) page_.wantSound();
  }

 private:
  const Framebuffer& picture_;
  Page& page_;
  CanvasPresenter presenter_;
  PageSound sound_;
  KeyQueue queue_;
  const KeyTranslation* keys_;
  std::function<void()> afterEachWait_;
  // Keys gone down so far, auto-repeats not counted: what waitKey watches.
  std::uint64_t keyPresses_ = 0;
  // Alt is down and nothing else went down with it: a key press when it comes up.
  bool altAlone_ = false;
  // When the pause began on the page's clock, while paused; the pauses before it, all told.
  std::optional<Instant> pausedAt_;
  Duration pausedFor_{};
  std::optional<long> pick_;
  std::vector<NoteLine> notes_;
  std::vector<NoteLine> meter_;
};

}  // namespace korva
