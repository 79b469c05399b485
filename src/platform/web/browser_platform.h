// The game's platform in the page it runs in, connected to the page's key events and
// animation frames for as long as it lives.
#pragma once

#include "platform/framebuffer.h"
#include "platform/web/browser_page.h"
#include "platform/web/page_platform.h"

namespace korva {

class BrowserPlatform {
 public:
  // Shows `picture` on the page's canvas and takes the page's keys from now on, the keys a
  // player chose becoming the game's by `keys` when given.
  explicit BrowserPlatform(const Framebuffer& picture, const KeyTranslation* keys = nullptr);
  ~BrowserPlatform();
  BrowserPlatform(const BrowserPlatform&) = delete;
  BrowserPlatform& operator=(const BrowserPlatform&) = delete;

  // The game's Keyboard, Clock and Presentation.
  PagePlatform& services() { return services_; }

 private:
  BrowserPage page_;
  PagePlatform services_;
};

}  // namespace korva
