// Watching for the stop signals.
#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <utility>

#include "platform/program_control.h"

namespace korva {
namespace {

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  // A reader that went away (`korva ... | head -1`). Blocked, a write into the closed pipe fails
  // with EPIPE instead of killing the program where it stands, and the run ends as at any
  // other stop signal.
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = stopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
  stopping_ = true;
  // The watcher takes the signal sent to it alone and sees it is time to go.
  pthread_kill(watcher_.native_handle(), SIGHUP);
  watcher_.join();
  const sigset_t set = stopSignalSet();
  // A write into a closed pipe leaves SIGPIPE pending on the thread that wrote, where the
  // watcher never sees it: taken here, it cannot kill the program once it is unblocked.
  const timespec none{};
  while (sigtimedwait(&set, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void StopSignals::watch() {
  const sigset_t set = stopSignalSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (stopping_) return;
    int none = 0;
    // Succeeds only while caught_ is 0, so SIGINT followed by SIGTERM stays SIGINT, with exit
    // status 130.
    caught_.compare_exchange_strong(none, signal);
    const std::lock_guard lock(wakeMutex_);
    if (wake_) wake_();
  }
}

void StopSignals::setWake(std::function<void()> wake) {
  const std::lock_guard lock(wakeMutex_);
  wake_ = std::move(wake);
  // Covers a signal that came before there was a function to call; the watcher stores caught_
  // before it takes the lock, so one side or the other makes the call.
  if (wake_ && caught() != 0) wake_();
}

void SignalStopClock::stopIfSignalled() const {
  if (signals_.caught() != 0) endProgram(signals_.exitStatus());
}

void SignalStopClock::sleepUntil(Instant deadline) {
  stopIfSignalled();
  clock_.sleepUntil(deadline);
  stopIfSignalled();
}

}  // namespace korva
