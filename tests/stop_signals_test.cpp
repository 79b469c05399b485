// The stop signals: each of the three is taken as a request, woken on, and answered at the
// clock's next sleep with the status a command-line program has when a signal ends it.
#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/headless/virtual_clock.h"
#include "platform/program_control.h"

namespace korva {
namespace {

// This program starts no other thread, so a signal sent to it can only reach the watcher.
TEST(StopSignals, EachIsAStopAnsweredAtTheNextSleep) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(testing::Message() << "signal " << signal);
    StopSignals signals;
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    const StopSignalWake wake(signals, [&] {
      const std::lock_guard lock(mutex);
      ++wakes;
      woken.notify_all();
    });
    VirtualClock virtualClock;
    SignalStopClock clock(virtualClock, signals);
    clock.sleepUntil(clock.now() + std::chrono::milliseconds{10});
    EXPECT_EQ(signals.caught(), 0);

    ASSERT_EQ(::kill(::getpid(), signal), 0);
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds{10}, [&] { return wakes > 0; }));
    }
    EXPECT_EQ(signals.caught(), signal);
    EXPECT_EQ(wakes, 1);
    try {
      clock.sleepUntil(clock.now() + std::chrono::milliseconds{10});
      ADD_FAILURE() << "the sleep after the signal went on";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 128 + signal);
    }
  }
}

// A wake set after the signal came is woken at once: a window opened late still closes.
TEST(StopSignals, AWakeSetLateIsWokenAtOnce) {
  StopSignals signals;
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  // The watcher takes the signal on its own thread, soon.
  for (int i = 0; i < 10000 && signals.caught() == 0; ++i) {
    ::usleep(1000);
  }
  ASSERT_EQ(signals.caught(), SIGTERM);
  int wakes = 0;
  const StopSignalWake wake(signals, [&] { ++wakes; });
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace korva
