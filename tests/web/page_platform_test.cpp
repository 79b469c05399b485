// The web backend's keyboard, clock and presentation on a scripted page: waits end as the
// desktop's do, keys queue as typed, and the canvas gets the picture only when it changed.
#include "platform/web/page_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/frame_conversion.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/web/note_lines_text.h"
#include "scripted_page.h"

namespace korva {
namespace {

using std::chrono::milliseconds;
using test::ScriptedPage;
using test::WaitedForever;

// Counts from the clock's zero, where a fresh scripted page starts, so the times in a script and
// the times expected of the platform read on the same scale.
Instant at(int ms) {
  return Instant{milliseconds{ms}};
}

// Every test starts with a new page at time zero. Nothing scripted happens until the platform
// waits, so a test scripts its events first and then calls a sleep or wait to have them delivered.
class PagePlatformTest : public ::testing::Test {
 protected:
  PagePlatformTest() {
    picture.setMode(DisplayMode::Graphics640x480);
    // The platform is built on the page, yet the page must also reach the platform to deliver its
    // events. This closes the circle, and has to come before any wait.
    page.attach(platform);
  }

  // Empties the queue as it reads, stopping at the empty string that means no key is left; a
  // second call straight after would return nothing.
  std::vector<std::string> pollAll() {
    std::vector<std::string> keys;
    for (std::string key = platform.pollKey(); !key.empty(); key = platform.pollKey()) {
      keys.push_back(key);
    }
    return keys;
  }

  // The order of these three matters: the platform is constructed from the other two, so it is
  // declared last and destroyed first.
  Framebuffer picture;
  ScriptedPage page;
  PagePlatform platform{picture, page};
};

TEST_F(PagePlatformTest, KeysQueueInTheOrderTypedAndPollsTakeOneEach) {
  page.press("w", milliseconds{1});
  page.press("ArrowUp", milliseconds{2});
  page.press("8", milliseconds{3});
  // Polling does not let the page run, so this sleep is what brings the three presses into the
  // queue.
  platform.sleepUntil(at(10));
  EXPECT_EQ(platform.pollKey(), "w");
  EXPECT_EQ(platform.pollKey(), keys::kUp);
  EXPECT_EQ(platform.pollKey(), "8");
  EXPECT_EQ(platform.pollKey(), "");
}

TEST_F(PagePlatformTest, PollingNeverYieldsToThePage) {
  page.press("w", milliseconds{1});
  platform.sleepUntil(at(5));
  // Taken after the sleep, which yields itself, so that only the polls are measured.
  const long yields = page.yields;
  EXPECT_EQ(platform.pollKey(), "w");
  EXPECT_EQ(platform.pollKey(), "");
  EXPECT_EQ(page.yields, yields);
}

TEST_F(PagePlatformTest, WaitKeyEndsAtTheNextKeyAndLeavesItQueued) {
  page.press("k", milliseconds{40});
  platform.waitKey();
  EXPECT_EQ(platform.now(), at(40));
  EXPECT_EQ(pollAll(), std::vector<std::string>{"k"});
}

TEST_F(PagePlatformTest, KeysTypedBeforeWaitKeyDoNotEndIt) {
  page.press("a", milliseconds{1});
  page.press("b", milliseconds{50});
  // Delivers "a" at 1 ms, before the wait begins. A wait that looked at the queue would return at
  // 10; this one needs a new press and ends at 50, with both keys still queued.
  platform.sleepUntil(at(10));
  platform.waitKey();
  EXPECT_EQ(platform.now(), at(50));
  EXPECT_EQ(pollAll(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PagePlatformTest, AModifierAloneEndsWaitKeyAndTypesNothing) {
  page.press("Shift", milliseconds{30});
  platform.waitKey();
  EXPECT_EQ(platform.now(), at(30));
  EXPECT_EQ(platform.pollKey(), "");
}

TEST_F(PagePlatformTest, AutoRepeatTypesAgainButEndsNoWaitKey) {
  // The repeats at 10 and 20 reach the queue while the wait goes on; only the fresh press at 30
  // ends it, hence three keys to poll.
  page.press("ArrowLeft", milliseconds{10}, {.repeat = true});
  page.press("ArrowLeft", milliseconds{20}, {.repeat = true});
  page.press("x", milliseconds{30});
  platform.waitKey();
  EXPECT_EQ(platform.now(), at(30));
  EXPECT_EQ(pollAll(), (std::vector<std::string>{keys::kLeft, keys::kLeft, "x"}));
}

TEST_F(PagePlatformTest, AltEnterSwitchesFullScreenAndEndsNoWait) {
  page.press("Alt", milliseconds{5});
  page.press("Enter", milliseconds{10}, {.alt = true});
  page.release("Enter", milliseconds{12});
  // Enter was pressed while Alt was down, so this release does not count as Alt pressed alone, and
  // the wait runs on to "z" at 20.
  page.release("Alt", milliseconds{15});
  page.press("z", milliseconds{20});
  platform.waitKey();
  EXPECT_EQ(platform.now(), at(20));
  EXPECT_EQ(pollAll(), std::vector<std::string>{"z"});
  EXPECT_EQ(page.actionsStopped, (std::vector<bool>{false, true, true}));
}

// Alt alone is a key press, as on the desktop, known as one when it comes up; Alt with another
// key is that key's press only, and Alt held while the page loses the focus (Alt+Tab) is none.
TEST_F(PagePlatformTest, AltAloneEndsWaitKeyWhenItComesUp) {
  struct Case {
    const char* name;
    std::function<void(ScriptedPage&)> script;
    // The game time at which waitKey must return. Each script's times are chosen so that a wait
    // ended by the wrong event gives a different number.
    int endsAtMs;
  };
  const Case cases[] = {
      {"alone",
       [](ScriptedPage& p) {
         p.press("Alt", milliseconds{10});
         p.release("Alt", milliseconds{30});
       },
       30},
      {"held, repeating",
       [](ScriptedPage& p) {
         p.press("Alt", milliseconds{10});
         // A repeat of Alt itself is not another key: the release at 40 still counts as Alt alone.
         p.press("Alt", milliseconds{20}, {.repeat = true});
         p.release("Alt", milliseconds{40});
       },
       40},
      {"with a letter",
       [](ScriptedPage& p) {
         p.press("Alt", milliseconds{10});
         // The letter ends the wait at 20, so neither Alt's release nor "z" is needed.
         p.press("x", milliseconds{20}, {.alt = true});
         p.release("Alt", milliseconds{30});
         p.press("z", milliseconds{50});
       },
       20},
      {"Alt+Tab away",
       [](ScriptedPage& p) {
         p.press("Alt", milliseconds{10});
         // Losing the focus cancels the Alt being held, so its release at 30 ends nothing and "z"
         // at 50 does.
         p.loseFocus(milliseconds{20});
         p.release("Alt", milliseconds{30});
         p.press("z", milliseconds{50});
       },
       50},
      {"another key's release",
       [](ScriptedPage& p) {
         p.release("Shift", milliseconds{10});
         p.press("z", milliseconds{50});
       },
       50},
  };
  for (const Case& c : cases) {
    // Each case gets its own screen, page and platform, because the clock, the queue and a held
    // Alt would otherwise carry over into the next one.
    Framebuffer screen;
    screen.setMode(DisplayMode::Graphics640x480);
    ScriptedPage scripted;
    PagePlatform keys{screen, scripted};
    scripted.attach(keys);
    c.script(scripted);
    keys.waitKey();
    EXPECT_EQ(keys.now(), at(c.endsAtMs)) << c.name;
  }
}

TEST_F(PagePlatformTest, WaitForTypedKeyIgnoresKeysThatTypeNothing) {
  // This press would end waitKey at 10. waitForTypedKey goes by what reaches the queue, so it
  // passes over both modifiers and ends at the arrow, which it leaves to be polled.
  page.press("Shift", milliseconds{10});
  page.press("Control", milliseconds{20});
  page.press("ArrowDown", milliseconds{30});
  platform.waitForTypedKey();
  EXPECT_EQ(platform.now(), at(30));
  EXPECT_EQ(platform.pollKey(), keys::kDown);
}

TEST_F(PagePlatformTest, WaitForTypedKeyReturnsAtOnceWhenOneWaits) {
  page.press("q", milliseconds{5});
  platform.sleepUntil(at(10));
  const long yields = page.yields;
  platform.waitForTypedKey();
  EXPECT_EQ(page.yields, yields);
}

TEST_F(PagePlatformTest, DiscardDropsEveryKeyTypedSoFar) {
  page.press("a", milliseconds{1});
  page.press("s", milliseconds{2});
  platform.sleepUntil(at(5));
  platform.discardTypedKeys();
  EXPECT_EQ(platform.pollKey(), "");
}

TEST_F(PagePlatformTest, AFullQueueKeepsTheOldestKeys) {
  for (std::size_t i = 0; i < KeyQueue::kCapacity + 5; ++i) {
    // All presses fall on the same millisecond and only their order tells them apart: the first
    // kCapacity are "a", the five too many are "b". An "a" at the back shows that the newcomers
    // were dropped.
    page.press(i < KeyQueue::kCapacity ? "a" : "b", milliseconds{1});
  }
  platform.sleepUntil(at(5));
  const auto keys = pollAll();
  EXPECT_EQ(keys.size(), KeyQueue::kCapacity);
  EXPECT_EQ(keys.back(), "a");
}

TEST_F(PagePlatformTest, SleepReturnsAtItsDeadlineWhateverComesBefore) {
  page.press("a", milliseconds{3});
  page.press("Shift", milliseconds{6});
  platform.sleepUntil(at(10));
  EXPECT_EQ(platform.now(), at(10));
}

TEST_F(PagePlatformTest, ASleepPastItsDeadlineDoesNotYield) {
  platform.sleepUntil(at(20));
  const long yields = page.yields;
  // One deadline already past and one exactly now: neither may give the page a turn.
  platform.sleepUntil(at(15));
  platform.sleepUntil(at(20));
  EXPECT_EQ(page.yields, yields);
}

// A hidden page: the game's clock stands from the pause to the resume, a sleep across it lasts
// that much longer on the page's clock, and the wait in between asks the page for no timers.
TEST_F(PagePlatformTest, APauseStopsTheGamesClockUntilResumed) {
  platform.sleepUntil(at(10));
  page.pause(milliseconds{15});
  page.resume(milliseconds{1015});
  // The game stood at 15 for 1000 ms, so game time 30 falls at 1030 on the page's clock.
  platform.sleepUntil(at(30));
  EXPECT_EQ(page.now(), at(1030));
  EXPECT_EQ(platform.now(), at(30));
  EXPECT_FALSE(platform.paused());

  // Page time 1040 is game time 40. The sleep to 35 ends before it, at page time 1035; the sleep
  // to 45 runs into the pause, and since a key ends no sleep and no resume is scripted, the clock
  // stays at 40.
  page.pause(milliseconds{1040});
  page.press("a", milliseconds{1500});
  platform.sleepUntil(at(35));  // paused at 40: no deadline to jump to, only the key ends it
  EXPECT_EQ(platform.now(), at(35));
  EXPECT_THROW(platform.sleepUntil(at(45)), WaitedForever);
  EXPECT_EQ(platform.now(), at(40));
}

// Tones are asked for on the game's clock and played on the page's.
TEST_F(PagePlatformTest, TonesAfterAPauseStartOnThePagesClock) {
  page.pause(milliseconds{0});
  page.resume(milliseconds{500});
  platform.sleepUntil(at(10));
  const Instant started = page.now();
  // At 8000 samples a second, 80 samples make the 10 ms block that the loop counts in.
  platform.sound().start(started, 8000, 80);
  // Game time 210 is page time 710, which is 200 ms after the stream's start at 510, or block 20.
  // Left unconverted, 210 would lie before the stream began.
  platform.startTone(440, platform.now() + milliseconds{200}, milliseconds{50});
  // Stays -1 if nothing sounds within the 600 ms rendered, which fails the check below as well.
  int firstSoundingBlock = -1;
  for (int block = 0; block < 60 && firstSoundingBlock < 0; ++block) {
    const auto samples = platform.sound().render(started + milliseconds{10 * block}, 80);
    if (std::any_of(samples.begin(), samples.end(), [](float s) { return s != 0.0F; })) {
      firstSoundingBlock = block;
    }
  }
  // Blocks of 10 ms: the tone sounds 200 ms on, not at once as one laid out 500 ms ago would.
  EXPECT_GE(firstSoundingBlock, 19);
}

TEST_F(PagePlatformTest, AWaitWithNothingToEndItWaitsForEver) {
  EXPECT_THROW(platform.waitKey(), WaitedForever);
  EXPECT_THROW(platform.waitForTypedKey(), WaitedForever);
}

TEST_F(PagePlatformTest, AChangedPictureIsPutOnTheCanvasDuringAWait) {
  picture.setPixel(3, 2, 9);
  platform.sleepUntil(at(50));
  ASSERT_EQ(page.pictures.size(), 1u);
  EXPECT_EQ(page.pictures[0].width, 640);
  EXPECT_EQ(page.pictures[0].height, 480);
}

TEST_F(PagePlatformTest, AnUnchangedPictureAsksForNoFrames) {
  // Lets the first picture reach the canvas, so the counts taken next cover only the time when
  // nothing changes.
  platform.sleepUntil(at(50));
  const long requested = page.framesRequested;
  const std::size_t put = page.pictures.size();
  platform.sleepUntil(at(500));
  page.press("x", milliseconds{900});
  platform.waitKey();
  EXPECT_EQ(page.framesRequested, requested);
  EXPECT_EQ(page.pictures.size(), put);
}

TEST_F(PagePlatformTest, ManyChangesBetweenFramesArePutOnce) {
  // One step every 10 ms, each drawing: at most one picture per animation frame.
  for (int step = 1; step <= 100; ++step) {
    // A different column each step, so the picture really changes every time.
    picture.setPixel(step, 100, 4);
    platform.sleepUntil(at(10 * step));
  }
  // Whole frames in the second the loop lasts. The margin of one either way allows for where the
  // first and last frames fall: an interval of 16 ms would give 62 and accept 61 to 63.
  const auto frames = milliseconds{1000} / ScriptedPage::kFrameInterval;
  EXPECT_LE(page.pictures.size(), static_cast<std::size_t>(frames + 1));
  EXPECT_GE(page.pictures.size(), static_cast<std::size_t>(frames - 1));
}

TEST_F(PagePlatformTest, WaitUntilShownReturnsOnceTheCanvasHasThePicture) {
  picture.setPixel(0, 0, 1);
  platform.waitUntilShown();
  ASSERT_EQ(page.pictures.size(), 1u);
  EXPECT_EQ(platform.now(), Instant{ScriptedPage::kFrameInterval});
  // Shown already: no wait at all.
  const long yields = page.yields;
  platform.waitUntilShown();
  EXPECT_EQ(page.yields, yields);
}

TEST_F(PagePlatformTest, ThePutPictureIsTheDesktopsColoursInCanvasByteOrder) {
  picture.setPaletteEntry(9, colourValue({63, 32, 1}));
  picture.setPixel(0, 0, 9);
  // The last pixel, so that both ends of the buffer hold something other than the background.
  picture.setPixel(639, 479, 15);
  platform.waitUntilShown();
  const auto& rgba = page.pictures.back().rgba;
  ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
  std::vector<std::uint32_t> argb(640 * 480);
  // The desktop's conversion serves as the reference: each word holds red in bits 16 to 23, green
  // in 8 to 15 and blue in 0 to 7, while the canvas wants the bytes red, green, blue, alpha.
  convertFrame(picture, argb);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const std::uint8_t* pixel = &rgba[4 * i];
    ASSERT_EQ(pixel[0], (argb[i] >> 16) & 0xFF) << "pixel " << i;
    ASSERT_EQ(pixel[1], (argb[i] >> 8) & 0xFF) << "pixel " << i;
    ASSERT_EQ(pixel[2], argb[i] & 0xFF) << "pixel " << i;
    ASSERT_EQ(pixel[3], 0xFF) << "pixel " << i;
  }
  EXPECT_EQ(rgba[0], 255);  // 63 widens to 255
  // Six bits widen to eight as v * 4 + v / 16: 32 gives 128 + 2, and 1 gives 4 + 0.
  EXPECT_EQ(rgba[1], 130);
  EXPECT_EQ(rgba[2], 4);
}

TEST_F(PagePlatformTest, AModeChangeResizesThePicture) {
  platform.waitUntilShown();
  picture.setMode(DisplayMode::Graphics320x200);
  platform.waitUntilShown();
  EXPECT_EQ(page.pictures.back().width, 320);
  EXPECT_EQ(page.pictures.back().height, 200);
  EXPECT_EQ(page.pictures.back().rgba.size(), 320u * 200u * 4u);
  // This mode has no pixels to show, yet the wait must still return, with an empty picture put.
  picture.setMode(DisplayMode::StartUp);
  platform.waitUntilShown();
  EXPECT_TRUE(page.pictures.back().rgba.empty());
}

// A tone for a stream that rests asks the page to pull its blocks again, once.
TEST_F(PagePlatformTest, AToneForARestingStreamAsksThePageToPull) {
  constexpr int kRate = 48000;
  constexpr int kBlock = 1024;
  PageSound& sound = platform.sound();
  sound.start(at(0), kRate, kBlock);
  // Sixty blocks 21 ms apart are about 1.26 s of silence, enough for the stream to come to rest.
  for (int block = 0; block < 60; ++block) sound.render(at(block * 21), kBlock);
  ASSERT_TRUE(sound.resting());
  platform.startTone(440, at(2000), milliseconds{50});
  // The first tone has already woken the stream, so this one must not ask the page again.
  platform.startTone(880, at(2050), milliseconds{50});
  EXPECT_EQ(page.soundWanted, 1);
  EXPECT_FALSE(sound.resting());
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// The notes and the meter go to the page together, and only when either has changed; the page
// reads them as one line each.
TEST_F(PagePlatformTest, NotesReachThePageOnlyWhenTheyChange) {
  const std::vector<NoteLine> waiting{{"WAITING FOR MACHINE 3"}};
  const std::vector<NoteLine> meter{{"1 BLUE", 0x5555FF}, {"2 GREEN", 0x55FF55}};
  platform.showNotes(waiting);
  platform.showNotes(waiting);
  platform.showMeter(meter);
  platform.showMeter(meter);
  platform.showNotes({});
  ASSERT_EQ(page.shownNotes.size(), 3u);
  EXPECT_EQ(page.shownNotes[0].notes, waiting);
  EXPECT_TRUE(page.shownNotes[0].meter.empty());
  EXPECT_EQ(page.shownNotes[1].notes, waiting);
  EXPECT_EQ(page.shownNotes[1].meter, meter);
  EXPECT_TRUE(page.shownNotes[2].notes.empty());
  EXPECT_EQ(page.shownNotes[2].meter, meter);
}

TEST(NoteLinesText, EachLineIsItsColourATabAndItsText) {
  struct Case {
    std::vector<NoteLine> lines;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"WAITING FOR MACHINE 3"}}, "ffff55\tWAITING FOR MACHINE 3\n"},
      {{{"1 BLUE", 0x0000AA}, {"4 YELLOW", 0xFFFF55}}, "0000aa\t1 BLUE\nffff55\t4 YELLOW\n"},
      // Only the colour's own 24 bits, and nothing that would break the line or its fields.
      {{{"A\tB\nC\rD", 0x12345678}}, "345678\tABCD\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(noteLinesText(c.lines), c.text);
}

}  // namespace
}  // namespace korva
