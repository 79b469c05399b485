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
                     ControllerDevices& controllers, ControllerKeys controllerKeys)
    : source_(source),
      screen_(screen),
      clock_(clock),
      controllers_(controllers, std::move(controllerKeys)) {}

void EventPump::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      endProgram(0);
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) endProgram(0);
      if (windowLostPicture(event.window.event)) screen_.redraw();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      screen_.redraw();
      break;
    case SDL_KEYDOWN:
      if (!event.key.repeat) {
        ++keyPresses_;
        if (isFullScreenToggle(event.key)) screen_.toggleFullScreen();
      }
      textAwaited_ = typesText(event.key);
      break;
    case SDL_TEXTINPUT:
      textAwaited_ = false;
      break;
    default:
      break;
  }
  for (std::string& text : keyTextsFor(event)) queue_.push(std::move(text));
  // A controller types its key as it goes down, so the key that ends a wait is queued already.
  for (std::string& text : controllers_.handle(event)) {
    ++keyPresses_;
    queue_.push(std::move(text));
  }
}

void EventPump::takeWaitingEvents() {
  SDL_Event event;
  while (source_.poll(event)) handle(event);
  screen_.refresh();
}

void EventPump::waitForEvent(std::optional<Instant> deadline) {
  SDL_Event event;
  if (source_.wait(event, earlier(deadline, screen_.nextRefresh()))) handle(event);
  screen_.refresh();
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
  takeWaitingEvents();
  while (clock_.now() < deadline) waitForEvent(deadline);
}

}  // namespace korva
