// Loading the digit glyph files: the table of files that load and of files that stop the
// program, the stop itself, and the committed glyph files against their pictures.
#include "session/glyph_loading.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/colour_table.h"
#include "core/digit_glyphs.h"
#include "platform/font.h"
#include "platform/planar_image.h"
#include "render/glyph_file.h"
#include "session/program_stop.h"
#include "support/headless_game.h"
#include "support/scratch_folder.h"
#include "tools/digit_glyph_source.h"

namespace korva {
namespace {

using Bytes = std::vector<std::uint8_t>;
using PixelRule = std::function<int(int column, int row)>;

// Calls the rule row by row with the column running fastest, then has makePlanarImage() pack the
// indices into an image record: two size words followed by the pixel data.
Bytes image(int width, int height, const PixelRule& pixel) {
  std::vector<std::uint8_t> indices;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      indices.push_back(static_cast<std::uint8_t>(pixel(column, row)));
    }
  }
  return makePlanarImage(width, height, indices);
}

// Digit k's usual picture in these tests: different from every other digit at every pixel,
// colour 0 included.
int usualPixel(int digit, int column, int row) {
  // Digits differ by at most 9, less than 16, so two of them cannot agree at the same pixel. At
  // column 3, row 4, digit 2 gives 17 % 16 = 1 and digit 3 gives 2.
  return (digit + column + 3 * row) % 16;
}
// The digit is captured by value, so the rule stays valid after this call returns.
PixelRule usual(int digit) {
  return [digit](int column, int row) { return usualPixel(digit, column, row); };
}

// A glyph file whose n says `dataBytes` whatever the data that follows.
Bytes fileWithCount(std::uint16_t dataBytes, const Bytes& data) {
  // makeGlyphFile() fills in the true length first. Bytes 5 and 6 of the header are then
  // overwritten, low byte first, so a count of 68 is stored as 68, 0.
  Bytes file = makeGlyphFile(data);
  file[5] = static_cast<std::uint8_t>(dataBytes & 0xFF);
  file[6] = static_cast<std::uint8_t>(dataBytes >> 8);
  return file;
}

// Just the size words of an image record, low byte first and with no pixels after them. It allows
// sizes that image() could not build: a width of 0x8000 becomes the bytes 0x00, 0x80, which is
// negative as a signed word.
Bytes sizeWords(int width, int height) {
  return {static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8 & 0xFF),
          static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8 & 0xFF)};
}

// A fresh folder of glyph files for one test, removed afterwards.
class GlyphFolder {
 public:
  const std::filesystem::path& path() const { return scratch_.path(); }
  // Truncating lets a case write over a file of the usual set without old bytes remaining at its
  // end.
  void write(int digit, const Bytes& bytes) const {
    std::ofstream out(path() / glyphFileName(digit), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Cases that put a folder, link or FIFO under a glyph file's name call this first, because the
  // name must be free for those to be created.
  void remove(int digit) const { std::filesystem::remove(path() / glyphFileName(digit)); }
  void writeUsualSet() const {
    for (int digit = 0; digit <= 9; ++digit)
      write(digit, makeGlyphFile(image(8, 16, usual(digit))));
  }

 private:
  ScratchFolder scratch_{"glyphs"};
};

// Text row `row` of the screen, read back cell by cell through the font.
std::string screenRow(const Display& display, int row) {
  std::string text;
  // Text rows and columns count from 1 and a cell is 8 x 16 pixels, so column 5 of row 2 covers x
  // 32 to 39 and y 16 to 31.
  for (int column = 1; column <= display.text.columns(); ++column) {
    // The '?' doubles as the mark for no match yet. A cell that really shows '?' leaves it
    // unchanged and the search runs on to the end, with the same result. A cell matching no
    // printable character also reads as '?'.
    char found = '?';
    for (int code = 32; code < 127 && found == '?'; ++code) {
      bool same = true;
      for (int y = 0; y < 16 && same; ++y) {
        for (int x = 0; x < 8 && same; ++x) {
          // A pixel of any colour but 0 counts as lit, so the text colour does not matter.
          const bool lit = display.frame.getPixel(8 * (column - 1) + x, 16 * (row - 1) + y) != 0;
          // The top bit of a font byte is the leftmost pixel of the cell.
          const bool ink =
              cp437Font()[static_cast<std::size_t>(code)][static_cast<std::size_t>(y)] &
              (0x80 >> x);
          same = lit == ink;
        }
      }
      if (same) found = static_cast<char>(code);
    }
    text += found;
  }
  // On a blank row the search finds nothing and returns npos; adding 1 wraps that to 0, which
  // gives an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// How many text rows a line takes on the current screen, wrapping at its right edge.
int wrappedRows(const Display& display, std::string_view line) {
  const auto columns = static_cast<std::size_t>(display.text.columns());
  // Division rounded up: on 40 columns, a line of 80 characters takes 119 / 40 = 2 rows and one of
  // 100 takes 139 / 40 = 3.
  return static_cast<int>((line.size() + columns - 1) / columns);
}

// Rows `first` .. `first + count - 1` read as one wrapped line.
std::string screenRows(const Display& display, int first, int count) {
  std::string text;
  for (int row = first; row < first + count; ++row) text += screenRow(display, row);
  return text;
}

// The 8 x 16 glyph in a slot, or a failure when the slot does not start with one.
void expectGlyph(const GlyphSlot& slot, const std::function<int(int, int)>& pixel,
                 std::string_view what) {
  // The size is checked before pixels are read. A failed ASSERT leaves this helper alone, so the
  // calling test carries on with its next glyph.
  const auto size = readPlanarImageSize(slot);
  ASSERT_TRUE(size && size->width == 8 && size->height == 16) << what;
  int wrong = 0;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 8; ++column) {
      // The comparison adds 0 or 1, so a wrong glyph is reported once with a count instead of up
      // to 128 times.
      wrong += planarImagePixel(slot, column, row) != pixel(column, row);
    }
  }
  EXPECT_EQ(wrong, 0) << what << ": pixels differing from the expected glyph";
}

// Files that load: what each glyph must then show.
struct LoadingCase {
  // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores but
  // no spaces.
  std::string_view name;
  std::function<void(const GlyphFolder&)> change;  // applied to the usual ten files
  // Gives the colour expected for a digit at a column and row after all ten files have loaded.
  std::function<int(int digit, int column, int row)> glyph;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the raw bytes of the struct.
void PrintTo(const LoadingCase& c, std::ostream* out) {
  *out << c.name;
}

class LoadingGlyphs : public testing::TestWithParam<LoadingCase> {};

// Runs the loader on the usual ten files with one case's change applied, then compares all ten
// slots and the screen's corner with the case's rule.
TEST_P(LoadingGlyphs, TrimsEachImageToItsCellOverTheOnesBefore) {
  const LoadingCase& c = GetParam();
  GlyphFolder folder;
  folder.writeUsualSet();
  c.change(folder);
  HeadlessGame headless{folder.path()};
  DigitGlyphs glyphs;
  const RunEnd end = headless.run([&](Game& g) { loadDigitGlyphs(g, glyphs); });
  // A run without an exit status means that the loader returned instead of stopping the program.
  ASSERT_FALSE(end.exitStatus.has_value());
  for (int digit = 0; digit <= 9; ++digit) {
    expectGlyph(
        glyphs.slots[static_cast<std::size_t>(digit)],
        [&](int column, int row) { return c.glyph(digit, column, row); }, glyphFileName(digit));
  }
  // Left for the caller: the scratch mode with the last image at its corner.
  EXPECT_EQ(headless.display.frame.mode(), DisplayMode::Graphics320x200);
  // The 8 x 16 cell is copied into a zeroed slot so that expectGlyph() can read it like a loaded
  // glyph. The corners given to getImage() are inclusive, and the size check before the copy keeps
  // it inside the slot.
  GlyphSlot corner{};
  const Bytes cell = getImage(headless.display.frame, 0, 0, 7, 15);
  ASSERT_LE(cell.size(), corner.size());
  std::copy(cell.begin(), cell.end(), corner.begin());
  // Digit 9 is expected here because the images are drawn in order and its image comes last.
  expectGlyph(
      corner, [&](int column, int row) { return c.glyph(9, column, row); }, "the corner");
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadingGlyphs,
    testing::Values(LoadingCase{"Exactly75Bytes", [](const GlyphFolder&) {}, usualPixel},
                    LoadingCase{"WholeSlotOfData",
                                [](const GlyphFolder& folder) {
                                  Bytes data = image(8, 16, usual(2));
                                  // This is the largest amount of data accepted. The bytes after
                                  // the image record are filler and must not affect the glyph;
                                  // MoreDataThanASlot below goes one byte further and is refused.
                                  data.resize(kGlyphSlotBytes, 0xA5);
                                  folder.write(2, makeGlyphFile(data));
                                },
                                usualPixel},
                    LoadingCase{"WideImageKeepsItsLeftHalf",
                                [](const GlyphFolder& folder) {
                                  folder.write(3,
                                               makeGlyphFile(image(16, 16, [](int column, int row) {
                                                 // Columns 8 to 15 get a flat colour, so a cell cut
                                                 // from the wrong half would not match the usual
                                                 // picture.
                                                 return column < 8 ? usualPixel(3, column, row) : 9;
                                               })));
                                },
                                usualPixel},
                    LoadingCase{"TallImageKeepsItsTop",
                                [](const GlyphFolder& folder) {
                                  folder.write(7,
                                               makeGlyphFile(image(8, 40, [](int column, int row) {
                                                 // The rows below the cell are filled with 5; the
                                                 // glyph must consist of rows 0 to 15.
                                                 return row < 16 ? usualPixel(7, column, row) : 5;
                                               })));
                                },
                                usualPixel},
                    LoadingCase{"NarrowImagesCompletedFromTheImageBefore",
                                [](const GlyphFolder& folder) {
                                  // A glyph is cut from the screen as a full 8 x 16 cell, so an
                                  // image 4 columns wide leaves the right half showing what was
                                  // there before. Digits 0 and 4 cover both situations: a blank
                                  // screen and an earlier image.
                                  folder.write(0, makeGlyphFile(image(4, 16, usual(0))));
                                  folder.write(4, makeGlyphFile(image(4, 16, usual(4))));
                                },
                                [](int digit, int column, int row) {
                                  if (column < 4 || (digit != 0 && digit != 4)) {
                                    return usualPixel(digit, column, row);
                                  }
                                  // For digit 4 at column 5, row 2, the expected colour is digit
                                  // 3's (3 + 5 + 6) % 16 = 14. Digit 0 has no image before it, so
                                  // its right half is the cleared screen.
                                  return digit == 0 ? 0 : usualPixel(3, column, row);
                                }},
                    LoadingCase{"WidestImageIsOneRowOfTheScratchScreen",
                                [](const GlyphFolder& folder) {
                                  // At 320 pixels the image just fits the width of the scratch
                                  // screen. WiderThanTheScratchScreen, with 321, is the matching
                                  // case that stops.
                                  folder.write(1, makeGlyphFile(image(320, 1, usual(1))));
                                },
                                [](int digit, int column, int row) {
                                  // The image has a single row, so rows 1 to 15 of the cell still
                                  // show digit 0. Digit 2 then covers the whole cell, and the
                                  // later digits are unaffected.
                                  return digit == 1 && row > 0 ? usualPixel(0, column, row)
                                                               : usualPixel(digit, column, row);
                                }},
                    LoadingCase{"AnyMarkerSegmentAndOffset",
                                [](const GlyphFolder& folder) {
                                  // The three header fields get different values from file to
                                  // file, and the glyphs must not depend on them. The largest
                                  // products still fit their types: 25 * 9 = 225 in a byte and
                                  // 0x1234 * 9 = 41940 in 16 bits.
                                  for (int digit = 0; digit <= 9; ++digit) {
                                    folder.write(
                                        digit,
                                        makeGlyphFile(image(8, 16, usual(digit)),
                                                      static_cast<std::uint8_t>(25 * digit), 0xFFFF,
                                                      static_cast<std::uint16_t>(0x1234 * digit)));
                                  }
                                },
                                usualPixel}),
    [](const testing::TestParamInfo<LoadingCase>& param) { return std::string{param.param.name}; });

// Files that stop the program: the message and the file it names.
struct StoppingCase {
  std::string_view name;
  std::function<void(const GlyphFolder&)> change;
  // The start of the expected line; the test adds " in " and the path of the file for `digit`.
  std::string_view message;
  // The file that the message must name, which need not be the first one the case has spoiled.
  int digit;
};

void PrintTo(const StoppingCase& c, std::ostream* out) {
  *out << c.name;
}

class StoppingOnGlyphs : public testing::TestWithParam<StoppingCase> {};

// The same line must appear on the screen and on standard error. The screen wraps it at the right
// edge, standard error does not.
TEST_P(StoppingOnGlyphs, ShowsWhyAndWhereThenExitsWithStatusOne) {
  const StoppingCase& c = GetParam();
  GlyphFolder folder;
  folder.writeUsualSet();
  c.change(folder);
  HeadlessGame headless{folder.path()};
  // The stop waits for a key, so one is scripted beforehand; without it the run would end with the
  // script exhausted and no exit status.
  headless.keyboard.press("q");
  testing::internal::CaptureStderr();
  DigitGlyphs glyphs;
  const RunEnd end = headless.run([&](Game& g) { loadDigitGlyphs(g, glyphs); });
  const std::string errors = testing::internal::GetCapturedStderr();

  const std::string line =
      std::string{c.message} + " in " + (folder.path() / glyphFileName(c.digit)).string();
  EXPECT_EQ(end.exitStatus, std::optional<int>{1});
  // The scratch folder's path varies in length, so the number of rows has to be worked out. A line
  // of two rows fills rows 2 and 3, row 4 stays blank and the prompt is on row 2 + 2 + 1 = 5.
  const int rows = wrappedRows(headless.display, line);
  EXPECT_EQ(screenRows(headless.display, 2, rows), line);
  EXPECT_EQ(screenRow(headless.display, 2 + rows + 1), "Hit any key to return to system");
  EXPECT_EQ(errors, line + "\n");
  EXPECT_EQ(headless.keyboard.waits(), 1);
}

// "File not found" covers names that do not lead to an ordinary file, "Bad file mode" covers files
// whose length does not fit their contents or the slot, and "Illegal function call" covers images
// that cannot be drawn. The size limits come from the 320 x 200 scratch screen.
INSTANTIATE_TEST_SUITE_P(
    Files, StoppingOnGlyphs,
    testing::Values(
        StoppingCase{"NoDataAtAll", [](const GlyphFolder& f) { f.write(6, fileWithCount(0, {})); },
                     "Illegal function call", 6},
        StoppingCase{"Missing", [](const GlyphFolder& f) { f.remove(5); }, "File not found", 5},
        StoppingCase{"MissingFileFoundBeforeAnEarlierUnusableImage",
                     [](const GlyphFolder& f) {
                       // File 2 alone would stop with "Illegal function call". The missing file 5
                       // is reported instead, because all files are read before an image is drawn.
                       f.write(2, fileWithCount(0, {}));
                       f.remove(5);
                     },
                     "File not found", 5},
        StoppingCase{"FolderOfTheFileName",
                     [](const GlyphFolder& f) {
                       // The name exists but belongs to a folder, so testing for existence alone
                       // would let it through.
                       f.remove(3);
                       std::filesystem::create_directory(f.path() / glyphFileName(3));
                     },
                     "File not found", 3},
        StoppingCase{"LinkToAFolder",
                     [](const GlyphFolder& f) {
                       // The link itself resolves, so the kind of its target has to be examined.
                       f.remove(8);
                       std::filesystem::create_directory_symlink(f.path(),
                                                                 f.path() / glyphFileName(8));
                     },
                     "File not found", 8},
        StoppingCase{"LinkToADevice",
                     [](const GlyphFolder& f) {
                       f.remove(6);
                       // The device delivers zero bytes without end. It has to be refused for what
                       // it is, since reading it would never reach an end of file.
                       std::filesystem::create_symlink("/dev/zero", f.path() / glyphFileName(6));
                     },
                     "File not found", 6},
        StoppingCase{"DanglingLink",
                     [](const GlyphFolder& f) {
                       f.remove(2);
                       std::filesystem::create_symlink(f.path() / "gone",
                                                       f.path() / glyphFileName(2));
                     },
                     "File not found", 2},
        StoppingCase{"ShortHeader",
                     [](const GlyphFolder& f) {
                       // Six bytes, one short of the seven-byte header.
                       f.write(3, {0xFD, 0, 0xA0, 0, 0, 68});
                     },
                     "Bad file mode", 3},
        StoppingCase{"ShortData",
                     [](const GlyphFolder& f) {
                       // The header promises 68 bytes and 67 follow. fileWithCount() is needed
                       // because makeGlyphFile() would store the shortened length, and the two
                       // would agree.
                       Bytes data = image(8, 16, usual(4));
                       data.pop_back();
                       f.write(4, fileWithCount(68, data));
                     },
                     "Bad file mode", 4},
        StoppingCase{"MoreDataThanASlot",
                     [](const GlyphFolder& f) {
                       Bytes data = image(8, 16, usual(7));
                       data.resize(kGlyphSlotBytes + 1, 0);
                       f.write(7, makeGlyphFile(data));
                     },
                     "Bad file mode", 7},
        StoppingCase{"ImageRecordLongerThanItsData",
                     [](const GlyphFolder& f) {
                       // Here the header's count of 60 is true, but an 8 x 16 image record needs
                       // 68 bytes. The fault shows when the image size is compared with the data.
                       Bytes data = image(8, 16, usual(8));
                       data.resize(60);
                       f.write(8, makeGlyphFile(data));
                     },
                     "Bad file mode", 8},
        StoppingCase{
            "WiderThanTheScratchScreen",
            [](const GlyphFolder& f) { f.write(9, makeGlyphFile(image(321, 1, usual(9)))); },
            "Illegal function call", 9},
        StoppingCase{"TallerThanTheScratchScreen",
                     [](const GlyphFolder& f) { f.write(9, makeGlyphFile(sizeWords(1, 201))); },
                     "Illegal function call", 9},
        StoppingCase{"NoRows",
                     [](const GlyphFolder& f) { f.write(1, makeGlyphFile(sizeWords(8, 0))); },
                     "Illegal function call", 1},
        StoppingCase{"NegativeWidth",
                     [](const GlyphFolder& f) { f.write(0, makeGlyphFile(sizeWords(0x8000, 16))); },
                     "Illegal function call", 0}),
    [](const testing::TestParamInfo<StoppingCase>& param) {
      return std::string{param.param.name};
    });

// Pins down the two passes of the loader: reading stops at the missing file, and drawing has not
// begun by then.
TEST(StoppingOnGlyphs, MissingFileStopsAfterTheEarlierFilesAreReadAndBeforeAnyImageIsDrawn) {
  GlyphFolder folder;
  folder.writeUsualSet();
  folder.remove(5);
  HeadlessGame headless{folder.path()};
  headless.keyboard.press("q");
  testing::internal::CaptureStderr();
  DigitGlyphs glyphs;
  ASSERT_EQ(headless.run([&](Game& g) { loadDigitGlyphs(g, glyphs); }).exitStatus,
            std::optional<int>{1});
  testing::internal::GetCapturedStderr();

  // d0 .. d4 sit in their slots as the files gave them; nothing was read for the others.
  for (int digit = 0; digit <= 9; ++digit) {
    const GlyphSlot& slot = glyphs.slots[static_cast<std::size_t>(digit)];
    GlyphSlot expected{};
    if (digit < 5) {
      // The record takes 68 bytes and the rest of the slot must be zero. Comparing whole slots
      // also catches bytes written past the record or into the slots for d5 to d9.
      const Bytes record = image(8, 16, usual(digit));
      std::copy(record.begin(), record.end(), expected.begin());
    }
    EXPECT_EQ(slot, expected) << glyphFileName(digit);
  }
  // The first text row, where the images would go, is still blank.
  for (int y = 0; y < 16; ++y) {
    // The stop writes its message from text row 2 on, so pixel rows 0 to 15 would show traces of a
    // drawn image.
    for (int x = 0; x < 320; ++x) ASSERT_EQ(headless.display.frame.getPixel(x, y), 0);
  }
}

// A FIFO in place of a file would block an ordinary open until something writes to it, with
// the title frozen. The loader must stop at once instead; should it block, the watchdog opens
// the FIFO's other end so the test fails rather than hangs.
TEST(StoppingOnGlyphs, FifoInPlaceOfAFileStopsWithoutBlocking) {
  GlyphFolder folder;
  folder.writeUsualSet();
  folder.remove(4);
  const std::filesystem::path fifo = folder.path() / glyphFileName(4);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  HeadlessGame headless{folder.path()};
  headless.keyboard.press("q");
  testing::internal::CaptureStderr();
  // The loader runs on its own thread so that this one can time it. The async policy matters: a
  // deferred task would not start until get(), and the wait could not time out.
  auto loading = std::async(std::launch::async, [&headless] {
    return headless.run([](Game& g) { GameSteps{}.loadDigitGlyphs(g); });
  });
  const bool finished = loading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) {
    // Opening for writing without blocking succeeds when a reader is already waiting, and that
    // lets the reader's open return. With no reader it fails and gives a negative descriptor, so
    // there is nothing to close.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  // Waits for the thread to finish before the captured text and the exit status are looked at.
  const RunEnd end = loading.get();
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(finished) << "the loader blocked opening a FIFO";
  EXPECT_EQ(end.exitStatus, std::optional<int>{1});
  EXPECT_EQ(errors, "File not found in " + fifo.string() + "\n");
}

// typeNow() puts a key in the queue at once, while press() scripts one to arrive when the program
// waits.
TEST(ProgramStop, WaitsForAFreshKeyAndLeavesItQueued) {
  HeadlessGame headless;
  headless.display.setMode(DisplayMode::Graphics320x200);
  headless.keyboard.typeNow("a");  // typed before the stop: must not dismiss it
  headless.keyboard.press("k");
  testing::internal::CaptureStderr();
  const RunEnd end =
      headless.run([](Game& game) { stopWithMessage(game, "Bad file mode", "d1.dat"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad file mode in d1.dat\n");
  EXPECT_EQ(end.exitStatus, std::optional<int>{1});
  EXPECT_EQ(headless.keyboard.waits(), 1);
  // The early "a" must have been dropped, and the key that ended the wait must still be there for
  // the next reader. The empty string from the second poll shows that nothing else was queued.
  EXPECT_EQ(headless.keyboard.pollKey(), "k");
  EXPECT_EQ(headless.keyboard.pollKey(), "");
  // The whole message fits the 40 columns of the scratch screen.
  EXPECT_EQ(screenRow(headless.display, 2), "Bad file mode in d1.dat");
  EXPECT_EQ(screenRow(headless.display, 4), "Hit any key to return to system");
}

// With no key scripted, the wait runs out of script. The run must report that and no exit status,
// which shows that the stop does not give up by itself.
TEST(ProgramStop, DoesNotEndWithoutAKey) {
  HeadlessGame headless;
  headless.display.setMode(DisplayMode::Graphics320x200);
  testing::internal::CaptureStderr();
  const RunEnd end =
      headless.run([](Game& game) { stopWithMessage(game, "File not found", "d0.dat"); });
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(end.scriptExhausted);
  EXPECT_FALSE(end.exitStatus.has_value());
}

std::string readText(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, so a missing glyph file fails the byte
  // comparison in the test below.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>{in}, {}};
}

DigitPictures committedPictures() {
  const auto parsed = parseDigitPictures(readText(committedAssetsFolder() / "digits.txt"));
  // ASSERT macros need a function returning void, so the failure is recorded by hand and default
  // pictures are returned; the calling test goes on but is already marked as failed.
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << "digits.txt: " << *error;
    return {};
  }
  return std::get<DigitPictures>(parsed);
}

// Rebuilds each glyph file from digits.txt and compares it with the committed one, so editing the
// pictures without regenerating the files fails here.
TEST(CommittedGlyphs, FilesAreTheirPicturesByteForByte) {
  const DigitPictures pictures = committedPictures();
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string bytes = readText(committedAssetsFolder() / glyphFileName(digit));
    const Bytes expected = digitGlyphFile(pictures[static_cast<std::size_t>(digit)]);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected)
        << glyphFileName(digit) << " is stale: run make_digit_glyphs assets/digits.txt assets";
    // Seven header bytes, four size bytes and 64 of pixels: a row of 8 pixels takes one byte in
    // each of four planes, over 16 rows.
    EXPECT_EQ(expected.size(), 75u);
  }
}

// Takes the committed files through the real loader, so that header, trimming and colours are
// checked together against the pictures.
TEST(CommittedGlyphs, LoadAsTheirPicturesInTheReadoutColours) {
  const DigitPictures pictures = committedPictures();
  HeadlessGame headless{committedAssetsFolder()};
  DigitGlyphs glyphs;
  ASSERT_FALSE(headless.run([&](Game& g) { loadDigitGlyphs(g, glyphs); }).exitStatus.has_value());
  for (int digit = 0; digit <= 9; ++digit) {
    const DigitPicture& picture = pictures[static_cast<std::size_t>(digit)];
    // A picture is stored row by row, 8 pixels to a row, so row 2, column 3 is index 19.
    expectGlyph(
        glyphs.slots[static_cast<std::size_t>(digit)],
        [&](int column, int row) { return picture[static_cast<std::size_t>(row * 8 + column)]; },
        glyphFileName(digit));
    bool hasFace = false;
    for (const std::uint8_t index : picture) {
      EXPECT_TRUE(index == 0 || index == colour::kDigitFace || index == colour::kDigitShade);
      hasFace = hasFace || index == colour::kDigitFace;
    }
    EXPECT_TRUE(hasFace) << glyphFileName(digit);
    // Comparing with the smaller digits covers each pair once. Two equal pictures would make their
    // digits impossible to tell apart.
    for (int other = 0; other < digit; ++other) {
      EXPECT_NE(picture, pictures[static_cast<std::size_t>(other)]) << digit << " and " << other;
    }
  }
}

TEST(DigitPictureText, FaultsAreNamedWithTheirLine) {
  std::string good;
  for (int digit = 0; digit <= 9; ++digit) {
    // A digit takes 17 lines: its heading and 16 rows. Ten digits make 170 lines, the figure
    // behind the line numbers expected below.
    good += "digit " + std::to_string(digit) + "\n";
    for (int row = 0; row < 16; ++row) good += "..##++..\n";
  }
  // The text must parse before it is damaged, or the errors below could come from something other
  // than the fault put in.
  ASSERT_TRUE(std::holds_alternative<DigitPictures>(parseDigitPictures(good)));

  struct Fault {
    std::string_view name;
    std::string text;
    std::string_view error;
  };
  const std::string firstRowAt = "digit 0\n";
  const Fault faults[] = {
      {"short row", firstRowAt + "..##++.\n" + good.substr(firstRowAt.size() + 9), "line 2:"},
      {"unknown colour", firstRowAt + "..##x+..\n" + good.substr(firstRowAt.size() + 9), "line 2:"},
      {"missing digit", good.substr(0, good.size() - 17 * 9), "digit 9 has no picture"},
      {"digit twice", good + "digit 3\n", "line 171:"},
      {"cut short", good.substr(0, good.size() - 9), "line 169:"},
      {"stray text", "; notes are fine\nhello\n" + good, "line 2:"},
  };
  for (const Fault& fault : faults) {
    const auto parsed = parseDigitPictures(fault.text);
    const auto* error = std::get_if<std::string>(&parsed);
    // This has to be an ASSERT, because the next check reads through the pointer.
    ASSERT_NE(error, nullptr) << fault.name;
    // The expected text needs to occur somewhere in the error, so the rest of the wording can
    // change freely.
    EXPECT_NE(error->find(fault.error), std::string::npos) << fault.name << ": " << *error;
  }
}

}  // namespace
}  // namespace korva
