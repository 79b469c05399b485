// How fast the display's drawing operations and the frame conversion run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/digit_glyphs.h"
#include "platform/display.h"
#include "platform/frame_conversion.h"
#include "platform/planar_image.h"
#include "platform/raster.h"
#include "render/score_readout.h"

namespace korva {
namespace {

// A 640 x 480 screen, cleared.
struct Screen640 {
  Screen640() { display.setMode(DisplayMode::Graphics640x480); }
  Display display;
};

// A rider's step writes one pixel and reads one back.
void BM_SetAndGetPixel(benchmark::State& state) {
  Screen640 screen;
  Display& display = screen.display;
  int x = 0;
  int y = 0;
  for (auto _ : state) {
    display.frame.setPixel(x, y, 5);
    benchmark::DoNotOptimize(display.frame.getPixel(x + 1, y));
    x = (x + 7) % 640;
    y = (y + 3) % 480;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetAndGetPixel);

void BM_DrawLongDiagonal(benchmark::State& state) {
  Screen640 screen;
  Display& display = screen.display;
  int colour = 1;
  for (auto _ : state) {
    drawLine(display.frame, 0, 0, 639, 479, colour);
    colour = colour % 15 + 1;
  }
  state.SetItemsProcessed(state.iterations() * 640);  // pixels
}
BENCHMARK(BM_DrawLongDiagonal);

// The arena flash fills the whole screen once per grey.
void BM_FillWholeScreen(benchmark::State& state) {
  Screen640 screen;
  Display& display = screen.display;
  int colour = 1;
  for (auto _ : state) {
    fillBounded(display.frame, 320, 240, colour);
    colour = colour % 15 + 1;
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FillWholeScreen)->Unit(benchmark::kMicrosecond);

// A score digit is an 8 x 16 image.
void BM_PutGlyphImage(benchmark::State& state) {
  Screen640 screen;
  Display& display = screen.display;
  std::vector<std::uint8_t> indices(8 * 16);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 16);
  const std::vector<std::uint8_t> record = makePlanarImage(8, 16, indices);
  int x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(putImage(display.frame, x, 100, record));
    x = (x + 8) % 632;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutGlyphImage);

// The report's widest line.
void BM_PrintFullTextLine(benchmark::State& state) {
  Screen640 screen;
  Display& display = screen.display;
  std::string line(80, ' ');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('A' + i % 26);
  for (auto _ : state) {
    display.text.setPosition(10, 1);
    display.text.print(line);
  }
  state.SetItemsProcessed(state.iterations() * 80);  // characters
}
BENCHMARK(BM_PrintFullTextLine)->Unit(benchmark::kMicrosecond);

// Once per presented frame: indices through the palette into screen pixels.
void BM_ConvertFrame640x480(benchmark::State& state) {
  Screen640 screen;
  Display& display = screen.display;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) display.frame.setPixel(x, y, (x + y) % 16);
  }
  std::vector<std::uint32_t> argb(640 * 480);
  for (auto _ : state) {
    convertFrame(display.frame, argb);
    benchmark::DoNotOptimize(argb.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  state.SetBytesProcessed(state.iterations() * 640 * 480 * 4);
}
BENCHMARK(BM_ConvertFrame640x480)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korva

namespace korva {
namespace {

DigitCells benchDigits() {
  DigitGlyphs glyphs;
  for (std::size_t d = 0; d < glyphs.slots.size(); ++d) {
    std::vector<std::uint8_t> indices(8 * 16, static_cast<std::uint8_t>(d + 1));
    const auto record = makePlanarImage(8, 16, indices);
    std::copy(record.begin(), record.end(), glyphs.slots[d].begin());
  }
  return decodeDigitGlyphs(glyphs);
}

// A rider's readout late in a long session: seven digits, drawn whole.
void BM_DrawSevenDigitReadout(benchmark::State& state) {
  Screen640 screen;
  const DigitCells digits = benchDigits();
  std::int64_t value = 1234567;
  for (auto _ : state) {
    drawNumber(screen.display.frame, digits, 68, 46, value++);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawSevenDigitReadout);

// The same readout as a step redraws it, a point up on the value it last drew.
void BM_RedrawSevenDigitReadout(benchmark::State& state) {
  Screen640 screen;
  const DigitCells digits = benchDigits();
  std::int64_t value = 1234567;
  std::optional<std::int64_t> shown;
  for (auto _ : state) {
    redrawNumber(screen.display.frame, digits, 68, 46, value++, shown);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RedrawSevenDigitReadout);

}  // namespace
}  // namespace korva
