// The calls the page makes into the sound it hands over to its audio worklet.
#include <emscripten.h>

#include <cstdint>

#include "platform/web/browser_page.h"
#include "platform/web/page_platform.h"

// Called by the page while the game waits or right after it asked for a tone; none of them
// waits itself.
extern "C" {

// Renders everything laid out and not yet handed over, for the audio whose frame count read
// `frame` at `nowMs` on the page's clock (the game asked for its latest tone at `askedMs`);
// answers how many samples there are. The page copies them out
// (korva_web_handed_over_samples) before anything else runs.
EMSCRIPTEN_KEEPALIVE int korva_web_hand_over_sound(korva::PagePlatform* platform, double nowMs,
                                                   double askedMs, double frame) {
  return static_cast<int>(
      platform->sound()
          .handOver(korva::pageInstant(nowMs), korva::pageInstant(askedMs), frame)
          .size());
}

EMSCRIPTEN_KEEPALIVE const float* korva_web_handed_over_samples(korva::PagePlatform* platform) {
  return platform->sound().handedOver().data();
}

// The audio's frame the samples handed over last begin at.
EMSCRIPTEN_KEEPALIVE double korva_web_handed_over_from(korva::PagePlatform* platform) {
  return static_cast<double>(platform->sound().handedFrom());
}

}  // extern "C"
