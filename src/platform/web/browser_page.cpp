// The page's side of waits, frames and the canvas, as calls into page_glue.js.
#include "platform/web/browser_page.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/web/note_lines_text.h"

// Resolves when the page wakes the game or after `milliseconds` (none when negative). An
// EM_ASYNC_JS import: ASYNCIFY unwinds the game's stack here and rewinds it when the promise
// settles, so every caller up to main waits without blocking the page.
EM_ASYNC_JS(void, korva_js_yield, (double milliseconds),
            { await Module.korvaPage.yieldFor(milliseconds); });
EM_JS(void, korva_js_wake, (), { Module.korvaPage.wake(); });
EM_JS(void, korva_js_request_frame, (), { Module.korvaPage.requestFrame(); });
EM_JS(void, korva_js_want_sound, (), { Module.korvaPage.wantSound(); });
EM_JS(void, korva_js_tell_playing, (int playing), { Module.korvaPage.tellPlaying(!!playing); });
EM_JS(void, korva_js_show_notes, (const char* notes, const char* meter),
      { Module.korvaPage.showNotes(UTF8ToString(notes), UTF8ToString(meter)); });
EM_JS(void, korva_js_put_picture, (const std::uint8_t* rgba, int width, int height),
      { Module.korvaPage.putPicture(rgba, width, height); });

// The marks as pairs of numbers, a place and a colour each.
EM_JS(void, korva_js_replay_length, (double length, const std::int32_t* marks, int count),
      { Module.korvaPage.replayLength(length, marks, count); });
EM_JS(void, korva_js_replay_place, (double at, int paused, double speed, int settled),
      { Module.korvaPage.replayPlace(at, paused, speed, settled); });
EM_JS(void, korva_js_replay_checked, (double through),
      { Module.korvaPage.replayChecked(through); });
EM_JS(void, korva_js_replay_close, (), { Module.korvaPage.replayClose(); });

namespace korva {

Instant pageInstant(double milliseconds) {
  const std::chrono::duration<double, std::milli> sinceStart{milliseconds};
  return Instant{std::chrono::duration_cast<Duration>(sinceStart)};
}

Instant BrowserPage::now() {
  // performance.now(): monotonic, in milliseconds with a fraction.
  return pageInstant(emscripten_get_now());
}

void BrowserPage::yieldUntil(std::optional<Instant> deadline) {
  double milliseconds = -1;
  if (deadline) {
    const std::chrono::duration<double, std::milli> left = *deadline - now();
    // Timers count whole milliseconds; rounding up never wakes the game before its deadline.
    milliseconds = std::max(0.0, std::ceil(left.count()));
  }
  korva_js_yield(milliseconds);
}

void BrowserPage::requestAnimationFrame() {
  korva_js_request_frame();
}

void BrowserPage::putPicture(std::span<const std::uint8_t> rgba, int width, int height) {
  korva_js_put_picture(rgba.empty() ? nullptr : rgba.data(), rgba.empty() ? 0 : width,
                       rgba.empty() ? 0 : height);
}

void BrowserPage::wantSound() {
  korva_js_want_sound();
}

void BrowserPage::tellPlaying(bool playing) {
  korva_js_tell_playing(playing ? 1 : 0);
}

void BrowserPage::showReplayLength(long length, std::span<const SeekBar::Mark> marks) {
  std::vector<std::int32_t> pairs;
  pairs.reserve(marks.size() * 2);
  for (const SeekBar::Mark& mark : marks) {
    pairs.push_back(static_cast<std::int32_t>(mark.at));
    pairs.push_back(static_cast<std::int32_t>(mark.colour));
  }
  korva_js_replay_length(static_cast<double>(length), pairs.data(), static_cast<int>(marks.size()));
}

void BrowserPage::showReplayPlace(const SeekBar::Place& place) {
  korva_js_replay_place(static_cast<double>(place.at), place.paused ? 1 : 0, place.speed,
                        place.settled ? 1 : 0);
}

void BrowserPage::showReplayChecked(long through) {
  korva_js_replay_checked(static_cast<double>(through));
}

void BrowserPage::closeReplayBar() {
  korva_js_replay_close();
}

void BrowserPage::showNotes(const std::vector<NoteLine>& notes,
                            const std::vector<NoteLine>& meter) {
  korva_js_show_notes(noteLinesText(notes).c_str(), noteLinesText(meter).c_str());
}

void wakeTheGame() {
  korva_js_wake();
}

}  // namespace korva
