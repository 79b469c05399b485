// Keys, waits and the picture in a web page.
#include "platform/web/page_platform.h"

#include <utility>

namespace korva {

PagePlatform::PagePlatform(const Framebuffer& picture, Page& page, const KeyTranslation* keys)
    : picture_(picture), page_(page), presenter_(picture, page), keys_(keys) {}

bool PagePlatform::keyDown(const DomKeyDown& key) {
  // The page switches full screen on Alt+Enter; as on the desktop it is no key press at all,
  // so it ends no wait. Alt alone is one, but only known as such when it comes up.
  if (isFullScreenToggle(key)) {
    altAlone_ = false;
    return true;
  }
  if (!key.repeat) {
    altAlone_ = key.key == kAltKey;
    if (!altAlone_) ++keyPresses_;
  }
  if (auto text = gameKeyTextFor(key, keys_)) queue_.push(std::move(*text));
  return stopsBrowserAction(key);
}

bool PagePlatform::keyUp(std::string_view key) {
  if (key != kAltKey || !altAlone_) return false;
  ++keyPresses_;
  altAlone_ = false;
  return true;
}

void PagePlatform::waitKey() {
  // Keys that went down before the call were counted already and cannot end the wait. Every
  // key arrives with its character, so the queue holds it as soon as the count moves.
  const std::uint64_t pressesBefore = keyPresses_;
  while (keyPresses_ == pressesBefore) yieldUntil(std::nullopt);
}

void PagePlatform::waitForTypedKey() {
  while (queue_.empty()) yieldUntil(std::nullopt);
}

void PagePlatform::pause() {
  if (!pausedAt_) pausedAt_ = page_.now();
}

void PagePlatform::resume() {
  if (!pausedAt_) return;
  pausedFor_ += page_.now() - *pausedAt_;
  pausedAt_.reset();
}

Instant PagePlatform::now() {
  return (pausedAt_ ? *pausedAt_ : page_.now()) - pausedFor_;
}

void PagePlatform::sleepUntil(Instant deadline) {
  // A deadline already past returns at once: a late step loop catches up without handing the
  // browser a turn each step (the pacer bounds how many steps that is). While paused the clock
  // stands, so only the page's resume ends the wait; otherwise the deadline is the page's.
  while (now() < deadline) {
    yieldUntil(paused() ? std::nullopt : std::optional<Instant>{deadline});
  }
}

void PagePlatform::waitUntilShown() {
  const std::uint64_t revision = picture_.revision();
  while (!presenter_.hasShown(revision)) yieldUntil(std::nullopt);
}

void PagePlatform::showNotes(const std::vector<NoteLine>& notes) {
  if (notes == notes_) return;
  notes_ = notes;
  page_.showNotes(notes_, meter_);
}

void PagePlatform::showMeter(const std::vector<NoteLine>& lines) {
  if (lines == meter_) return;
  meter_ = lines;
  page_.showNotes(notes_, meter_);
}

void PagePlatform::yieldUntil(std::optional<Instant> deadline) {
  presenter_.requestFrameIfBehind();
  // The deadline is on the game's clock, which stands while paused; the page's goes on.
  page_.yieldUntil(deadline ? std::optional<Instant>{*deadline + pausedFor_} : std::nullopt);
  if (afterEachWait_) afterEachWait_();
}

}  // namespace korva
