// The page itself, reached through Emscripten: its clock, the wait the game yields in, its
// animation frames and its canvas. The JavaScript half is page_glue.js.
#pragma once

#include "platform/web/page.h"

namespace korva {

class BrowserPage final : public Page {
 public:
  Instant now() override;
  // Suspends the game's whole call stack (ASYNCIFY) until the page wakes it or the deadline.
  void yieldUntil(std::optional<Instant> deadline) override;
  void requestAnimationFrame() override;
  void putPicture(std::span<const std::uint8_t> rgba, int width, int height) override;
  void wantSound() override;
  void tellPlaying(bool playing) override;
  void showReplayLength(long length, std::span<const SeekBar::Mark> marks) override;
  void showReplayPlace(const SeekBar::Place& place) override;
  void showReplayChecked(long through) override;
  void closeReplayBar() override;
  void showNotes(const std::vector<NoteLine>& notes, const std::vector<NoteLine>& meter) override;
};

// A moment on the page's clock (performance.now(), in milliseconds) as the game's Instant.
Instant pageInstant(double milliseconds);

// Ends the game's current wait early: the page has news for it. Safe to call from anything the
// page calls while the game waits, since the game goes on only after that call has returned.
void wakeTheGame();

}  // namespace korva
