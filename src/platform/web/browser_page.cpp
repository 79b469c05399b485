// The page's side of waits, frames and the canvas, as calls into page_glue.js.
#include "platform/web/browser_page.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>

#include "platform/web/note_lines_text.h"

// Resolves when the page wakes the game or after `milliseconds` (none when negative). An
// EM_ASYNC_JS import: ASYNCIFY unwinds the game's stack here and rewinds it when the promise
// settles, so every caller up to main waits without blocking the page.
EM_ASYNC_JS(void, korva_js_yield, (double milliseconds),
            { await Module.korvaPage.yieldFor(milliseconds); });
EM_JS(void, korva_js_wake, (), { Module.korvaPage.wake(); });
EM_JS(void, korva_js_request_frame, (), { Module.korvaPage.requestFrame(); });
EM_JS(void, korva_js_want_sound, (), { Module.korvaPage.wantSound(); });
EM_JS(void, korva_js_show_notes, (const char* notes, const char* meter),
      { Module.korvaPage.showNotes(UTF8ToString(notes), UTF8ToString(meter)); });
EM_JS(void, korva_js_put_picture, (const std::uint8_t* rgba, int width, int height),
      { Module.korvaPage.putPicture(rgba, width, height); });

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

void BrowserPage::showNotes(const std::vector<NoteLine>& notes,
                            const std::vector<NoteLine>& meter) {
  korva_js_show_notes(noteLinesText(notes).c_str(), noteLinesText(meter).c_str());
}

void wakeTheGame() {
  korva_js_wake();
}

}  // namespace korva
