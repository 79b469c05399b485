// Connecting the page's events to the platform, and the calls the page makes into it.
#include "platform/web/browser_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

// The page keeps the platform's address to hand back with each call it makes; the game has no
// global platform to look up.
EM_JS(void, korva_js_attach, (void* platform), { Module.korvaPage.attach(platform); });
EM_JS(void, korva_js_detach, (), { Module.korvaPage.detach(); });

namespace korva {
namespace {

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void* platform) {
  const bool stopped = static_cast<PagePlatform*>(platform)->keyDown({
      .key = event->key,
      .code = event->code,
      .repeat = event->repeat != 0,
      .shift = event->shiftKey != 0,
      .ctrl = event->ctrlKey != 0,
      .alt = event->altKey != 0,
      .meta = event->metaKey != 0,
  });
  wakeTheGame();
  return stopped ? EM_TRUE : EM_FALSE;
}

EM_BOOL onKeyUp(int, const EmscriptenKeyboardEvent* event, void* platform) {
  // Only a lone Alt coming up is a key press; other releases are no news for the game.
  if (static_cast<PagePlatform*>(platform)->keyUp(event->key)) wakeTheGame();
  return EM_FALSE;
}

EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* platform) {
  static_cast<PagePlatform*>(platform)->focusLost();
  return EM_FALSE;
}

}  // namespace

BrowserPlatform::BrowserPlatform(const Framebuffer& picture, const KeyTranslation* keys)
    : services_(picture, page_, keys) {
  // On the window in the capture phase, so keys reach the game wherever the focus is.
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &services_, EM_TRUE, onKeyDown);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &services_, EM_TRUE, onKeyUp);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &services_, EM_TRUE, onBlur);
  korva_js_attach(&services_);
}

BrowserPlatform::~BrowserPlatform() {
  korva_js_detach();
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

}  // namespace korva

// Called by the page while the game waits; none of them waits itself, since the game's stack
// is unwound then and a second suspension would break it.
extern "C" {

EMSCRIPTEN_KEEPALIVE void korva_web_animation_frame(korva::PagePlatform* platform) {
  platform->animationFrame();
}

// The page was hidden (its players went elsewhere), or they came back and said so: the game's
// clock stops and goes on.
EMSCRIPTEN_KEEPALIVE void korva_web_pause(korva::PagePlatform* platform) {
  platform->pause();
}

// The player picked a place on the replay's bar.
EMSCRIPTEN_KEEPALIVE void korva_web_seek(korva::PagePlatform* platform, double place) {
  platform->pickPlace(static_cast<long>(place));
  korva::wakeTheGame();
}

EMSCRIPTEN_KEEPALIVE void korva_web_resume(korva::PagePlatform* platform) {
  platform->resume();
  korva::wakeTheGame();
}

// The page's audio was made, or got back after it stopped, at `nowMs` on the page's clock: a
// fresh stream of samples.
EMSCRIPTEN_KEEPALIVE void korva_web_start_sound(korva::PagePlatform* platform, double nowMs,
                                                int sampleRate, int blockSamples) {
  platform->sound().start(korva::pageInstant(nowMs), sampleRate, blockSamples);
}

EMSCRIPTEN_KEEPALIVE void korva_web_stop_sound(korva::PagePlatform* platform) {
  platform->sound().stop();
}

// Whether the page should go on pulling blocks: not while the stream rests.
EMSCRIPTEN_KEEPALIVE int korva_web_sound_rests(korva::PagePlatform* platform) {
  return platform->sound().resting() ? 1 : 0;
}

// The next block of samples, made at `madeAtMs` on the page's clock; the page copies them out
// before anything else runs.
EMSCRIPTEN_KEEPALIVE const float* korva_web_render_sound(korva::PagePlatform* platform,
                                                         double madeAtMs, int samples) {
  return platform->sound().render(korva::pageInstant(madeAtMs), samples).data();
}

}  // extern "C"
