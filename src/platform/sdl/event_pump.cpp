// Window events into keys, stops and refreshes.
#include "platform/sdl/event_pump.h"

#include <algorithm>
#include <utility>

#include "platform/program_control.h"
#include "platform/sdl/key_mapping.h"

namespace korva {
namespace {

std::optional<Instant> earlier(std::optional<Instant> a, std::optional<Instant> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

bool isAlt(const SDL_KeyboardEvent& key) {
  return key.keysym.sym == SDLK_LALT || key.keysym.sym == SDLK_RALT;
}

bool windowLostPicture(Uint8 windowEvent) {
  switch (windowEvent) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      return true;
    default:
      return false;
  }
}

}  // namespace

EventPump::EventPump(EventSource& source, Screen& screen, Clock& clock,
                     ControllerDevices& controllers, ControllerKeys controllerKeys,
                     const KeyTranslation* translation)
    : source_(source),
      screen_(screen),
      clock_(clock),
      controllers_(controllers, std::move(controllerKeys)),
      translation_(translation) {}

void EventPump::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      endProgram(0);
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) endProgram(0);
      if (windowLostPicture(event.window.event)) screen_.redraw();
      // Alt+Tab and the like: the rest of the combination went to another window.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) altAlone_ = false;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      screen_.redraw();
      break;
    case SDL_KEYDOWN:
      if (!event.key.repeat) {
        // Alt+Enter switches the window and F3 the meter: neither is a key press at all, so
        // neither ends a wait. Alt alone is a key press, but one only known as such when it
        // comes up.
        if (isFullScreenToggle(event.key)) {
          screen_.toggleFullScreen();
        } else if (isMeterToggle(event.key)) {
          screen_.toggleMeter();
        } else if (isAlt(event.key)) {
          altAlone_ = true;
        } else {
          ++keyPresses_;
        }
        if (!isAlt(event.key)) altAlone_ = false;
      }
      // By position a key is read as it goes down, and what it types is not waited for.
      textAwaited_ =
          typesText(event.key) && !(translation_ != nullptr && translation_->byPosition());
      break;
    case SDL_KEYUP:
      if (isAlt(event.key) && altAlone_) {
        ++keyPresses_;
        altAlone_ = false;
      }
      break;
    case SDL_TEXTINPUT:
      textAwaited_ = false;
      break;
    default:
      break;
  }
  const std::vector<std::string> texts =
      translation_ != nullptr ? keyTextsFor(event, *translation_) : keyTextsFor(event);
  for (const std::string& text : texts) queue_.push(text);
  // A controller types its key as it goes down, so the key that ends a wait is queued already.
  for (std::string& text : controllers_.handle(event)) {
    ++keyPresses_;
    altAlone_ = false;
    queue_.push(std::move(text));
  }
}

// A sleep ends on time (the next tone of a sweep, the next step of a round), so a refresh that
// would run past its deadline waits for the next chance, straight after it.
void EventPump::refreshBefore(std::optional<Instant> deadline) {
  if (deadline && clock_.now() + screen_.refreshCost() > *deadline) return;
  screen_.refresh();
}

void EventPump::takeWaitingEvents(std::optional<Instant> deadline) {
  SDL_Event event;
  while (source_.poll(event)) handle(event);
  refreshBefore(deadline);
}

void EventPump::waitForEvent(std::optional<Instant> deadline) {
  std::optional<Instant> refreshAt = screen_.nextRefresh();
  if (deadline && refreshAt &&
      std::max(*refreshAt, clock_.now()) + screen_.refreshCost() > *deadline) {
    refreshAt.reset();
  }
  SDL_Event event;
  if (source_.wait(event, earlier(deadline, refreshAt))) handle(event);
  refreshBefore(deadline);
}

std::string EventPump::pollKey() {
  takeWaitingEvents();
  return queue_.pop();
}

void EventPump::waitKey() {
  // Whatever is already waiting was typed before the call and cannot end the wait.
  takeWaitingEvents();
  const std::uint64_t pressesBefore = keyPresses_;
  while (keyPresses_ == pressesBefore) waitForEvent(std::nullopt);
  // The key that ended the wait must be in the buffer for the game's next poll.
  const Instant graceEnd = clock_.now() + kTextGrace;
  while (textAwaited_ && clock_.now() < graceEnd) waitForEvent(graceEnd);
  takeWaitingEvents();
}

void EventPump::waitForTypedKey() {
  takeWaitingEvents();
  while (queue_.empty()) waitForEvent(std::nullopt);
}

void EventPump::discardTypedKeys() {
  takeWaitingEvents();
  queue_.clear();
}

void EventPump::sleepUntil(Instant deadline) {
  takeWaitingEvents(deadline);
  while (clock_.now() < deadline) waitForEvent(deadline);
}

void EventPump::waitUntilShown() {
  // The game's thread is here, so the picture cannot change until this returns; the window
  // catching up with it is what ends the wait. Its refresh slot is the wait's deadline.
  takeWaitingEvents();
  while (!screen_.showsLatestPicture()) waitForEvent(std::nullopt);
}

}  // namespace korva
