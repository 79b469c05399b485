/* Loaded into the game for a sound check only (LD_PRELOAD): logs, on the monotonic clock the
   game keeps time on, each tone request (the game locks the sound device once per tone) and each
   block the device's callback renders, so a capture of the output can be laid against the
   moments the tones were asked for. Writes to the file named by KORVA_TIMING_LOG. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static SDL_AudioCallback game_callback;
static void* game_data;
static FILE* log_file;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static FILE* timing_log(void) {
  if (!log_file) {
    log_file = fopen(getenv("KORVA_TIMING_LOG"), "w");
    if (log_file) setvbuf(log_file, NULL, _IOLBF, 0);
  }
  return log_file;
}

static void SDLCALL logged_callback(void* unused, Uint8* stream, int bytes) {
  (void)unused;
  const double at = now();
  game_callback(game_data, stream, bytes);
  if (timing_log()) fprintf(timing_log(), "block %.6f %d\n", at, bytes);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* wanted,
                                      SDL_AudioSpec* obtained, int changes) {
  SDL_AudioDeviceID (*open)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) =
      dlsym(RTLD_NEXT, "SDL_OpenAudioDevice");
  SDL_AudioSpec format = *wanted;
  game_callback = format.callback;
  game_data = format.userdata;
  format.callback = logged_callback;
  format.userdata = NULL;
  return open(device, capture, &format, obtained, changes);
}

void SDL_LockAudioDevice(SDL_AudioDeviceID device) {
  void (*lock)(SDL_AudioDeviceID) = dlsym(RTLD_NEXT, "SDL_LockAudioDevice");
  if (timing_log()) fprintf(timing_log(), "request %.6f\n", now());
  lock(device);
}
