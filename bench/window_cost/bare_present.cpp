// The yardstick for the windowed round's cost: the least a program can do to show a whole
// changing 640 x 480 picture at 60 Hz with SDL. Each refresh uploads a whole picture to a
// streaming texture, clears, copies it to the window and presents; between refreshes it sleeps
// in SDL's event wait until the next refresh is due. The pictures are made before it starts, so
// only the showing is measured.
//
// bare_present [SECONDS]   (runs 30 seconds unless told; ends early on the window's close)
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPictures = 8;

// Eight pictures of sixteen colour bands, each a little further along than the last.
std::vector<std::vector<std::uint32_t>> makePictures() {
  std::vector<std::vector<std::uint32_t>> pictures(kPictures);
  for (int p = 0; p < kPictures; ++p) {
    auto& picture = pictures[static_cast<std::size_t>(p)];
    picture.resize(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto band = static_cast<std::uint32_t>((x + y + 8 * p) / 40 % 16);
        picture[static_cast<std::size_t>(y * kWidth + x)] =
            0xFF000000u | band * 0x0F0000u | (15 - band) * 0x0F00u | band * 0x08u;
      }
    }
  }
  return pictures;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  // As the game does on X11: the software renderer's picture goes to the window directly, not
  // through a second, OpenGL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare_present", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                  : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "bare_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) std::printf("renderer %s\n", info.name);
  std::fflush(stdout);

  const auto pictures = makePictures();
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::microseconds{16667};
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto next = start;
  for (int frame = 0; Clock::now() < end; ++frame) {
    SDL_UpdateTexture(texture, nullptr,
                      pictures[static_cast<std::size_t>(frame % kPictures)].data(),
                      kWidth * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    next += interval;
    // One wake a refresh: the event wait until the refresh is due (whole milliseconds, which is
    // as fine as this needs), events taken as they come.
    SDL_Event event;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      if (left <= 0) break;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(left)) == 1) {
        if (event.type == SDL_QUIT) return 0;
      }
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
