// The stop signals: each of the four is taken as a request, woken on, and answered at the
// clock's next sleep with the status a command-line program has when a signal ends it.
#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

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
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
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

// A write into a pipe nobody reads any more fails with EPIPE instead of killing the program,
// and the SIGPIPE it leaves pending on the writing thread dies with the watch: the program
// lives on past it, its stop signals unblocked again.
TEST(StopSignals, AClosedPipeIsAFailedWriteNotADeath) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  {
    StopSignals signals;
    const char line[] = "round 1\n";
    EXPECT_EQ(::write(ends[1], line, sizeof line - 1), -1);
    EXPECT_EQ(errno, EPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 1);
    EXPECT_EQ(signals.caught(), 0) << "the watcher never sees the writer's own SIGPIPE";
  }
  ::close(ends[1]);
  sigset_t blocked;
  sigemptyset(&blocked);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
  EXPECT_EQ(sigismember(&blocked, SIGPIPE), 0);
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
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
