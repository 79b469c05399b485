// The game's window: the framebuffer through the palette, scaled up without smoothing and
// letter-boxed at 4:3 in the window as it really is, shown at most once per display refresh and
// only when there is news. Alt+Enter switches between full screen and a window, with requests
// gathered so that a burst of them cannot stall the game.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/frame_conversion.h"
#include "platform/framebuffer.h"
#include "platform/full_screen_requests.h"
#include "platform/picture_fit.h"
#include "platform/presentation.h"
#include "platform/refresh_pacer.h"
#include "platform/sdl/event_pump.h"

namespace korva {

class Presenter final : public Screen {
 public:
  // Opens the window, full screen or in a window; throws std::runtime_error when no window can
  // be had.
  Presenter(const Framebuffer& picture, bool fullScreen);
  // Closes the window, unless the window system went away under it.
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void refresh() override;
  std::optional<Instant> nextRefresh() const override;
  bool showsLatestPicture() const override { return !news(); }
  Duration refreshCost() const override;
  void redraw() override;
  void toggleFullScreen() override { fullScreen_.toggle(); }
  void toggleMeter() override;
  // Notes over the picture's lower edge, and the meter's lines above them while it is switched
  // on (F3), in the game's own lettering but not in its picture.
  void showNotes(const std::vector<NoteLine>& notes);
  void showMeter(const std::vector<NoteLine>& lines);

  SDL_Window* window() const { return window_.get(); }

 private:
  bool news() const;
  // Shows the picture; gives what that took, the making of a new texture left out.
  Duration present();
  void switchFullScreen(bool fullScreen);
  void checkFullScreenTaken();
  void fitTexture(int width, int height);
  void makeNoteTexture();
  void drawNotes(const PictureRect& fit);

  const Framebuffer& picture_;
  std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window_{nullptr, SDL_DestroyWindow};
  std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer_{nullptr,
                                                                          SDL_DestroyRenderer};
  std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)> texture_{nullptr, SDL_DestroyTexture};
  std::vector<NoteLine> notes_;
  std::vector<NoteLine> meter_;
  bool meterOn_ = false;
  // The notes' letters, made when they change; none while there is nothing to show.
  std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)> noteTexture_{nullptr,
                                                                           SDL_DestroyTexture};
  // What the texture holds.
  ShownPicture shown_;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  // The window's size when it is not full screen.
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
  RefreshPacer pacer_;
  FullScreenRequests fullScreen_;
  // When to see whether the window system really gave the window the whole screen; nothing
  // while no switch to full screen waits to be seen through.
  std::optional<Instant> fullScreenCheck_;
  // How long the last switch between window and full screen took.
  Duration switchCost_{};
  // The display revision on the screen now; nothing before the first present.
  std::optional<std::uint64_t> shownRevision_;
  bool windowStale_ = true;
};

}  // namespace korva
