// What the web backend asks of the page it runs in. The game runs on the page's own thread, so
// every wait hands the browser its event loop back and goes on when the page wakes the game.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/presentation.h"
#include "platform/seek_bar.h"

namespace korva {

class Page {
 public:
  virtual ~Page() = default;
  // The page's monotonic clock.
  virtual Instant now() = 0;
  // Lets the browser run until the page wakes the game (a key went down, a picture reached the
  // canvas) or the deadline passes; with no deadline, only a wake ends it. May return early:
  // callers look again at what they wait for.
  virtual void yieldUntil(std::optional<Instant> deadline) = 0;
  // One call of the presenter at the browser's next animation frame.
  virtual void requestAnimationFrame() = 0;
  // Puts a picture on the canvas: width x height pixels of 4 bytes, red, green, blue, alpha;
  // an empty picture blanks the canvas.
  virtual void putPicture(std::span<const std::uint8_t> rgba, int width, int height) = 0;
  // The page's audio rested (stopped pulling blocks) and has a tone to play again: pull.
  virtual void wantSound() = 0;
  // The game is being played from now on, or waits between plays: the page keeps every key for
  // the game while it is played, and lets Tab move between its controls while it waits.
  virtual void tellPlaying(bool playing) = 0;
  // The replay's bar under the picture (platform/seek_bar.h): its places and marks, where the
  // replay stands, and its going away. A page with no bar takes no notice.
  virtual void showReplayLength(long length, std::span<const SeekBar::Mark> marks) {
    (void)length;
    (void)marks;
  }
  virtual void showReplayPlace(const SeekBar::Place& place) { (void)place; }
  virtual void showReplayChecked(long through) { (void)through; }
  virtual void closeReplayBar() {}
  // The machine's notes and the meter's lines, for the page to lay over its picture (the page
  // shows the meter while its player has switched it on).
  virtual void showNotes(const std::vector<NoteLine>& notes, const std::vector<NoteLine>& meter) {
    (void)notes;
    (void)meter;
  }
};

}  // namespace korva
