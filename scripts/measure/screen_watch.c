// Watches one X window and prints, for every picture that changed, when it was seen (wall
// clock, ms) and where the changed pixels of one colour family lie: "T X Y N" with X, Y their
// mean position and N their count. Used to time a rider's turn on a host's screen against the
// moment its key went down somewhere else on the same machine.
// Build: cc -O2 -o screen_watch screen_watch.c -lX11
// Run:   screen_watch WINDOW_ID SECONDS green|blue|red|yellow [LEFT]
// Pixels left of LEFT (the score readouts) are not looked at.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int inFamily(const char* family, unsigned r, unsigned g, unsigned b) {
  if (strcmp(family, "green") == 0) return g > 80 && g > r + 40 && g > b + 40;
  if (strcmp(family, "blue") == 0) return b > 80 && b > r + 40 && b > g + 40;
  if (strcmp(family, "red") == 0) return r > 80 && r > g + 40 && r > b + 40;
  return r > 80 && g > 80 && b + 40 < r && b + 40 < g;  // yellow
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: screen_watch WINDOW_ID SECONDS green|blue|red|yellow [LEFT]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "screen_watch: no display\n");
    return 1;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  double until = nowMs() + atof(argv[2]) * 1000.0;
  const char* family = argv[3];
  int left = argc == 5 ? atoi(argv[4]) : 0;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  int w = attributes.width, h = attributes.height;
  unsigned* before = calloc((size_t)w * h, sizeof *before);
  int first = 1;
  long grabs = 0;
  double began = nowMs();
  // A grab every millisecond at most: the picture changes every few, and a sleep keeps this
  // off a core of its own.
  struct timespec pause = {0, 1000000};
  while (nowMs() < until) {
    XImage* image = XGetImage(display, window, 0, 0, w, h, AllPlanes, ZPixmap);
    double seen = nowMs();
    if (!image) break;
    ++grabs;
    double sx = 0, sy = 0;
    long n = 0, changed = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = left; x < w; ++x) {
        unsigned p = (unsigned)XGetPixel(image, x, y) & 0xffffff;
        unsigned* old = &before[(size_t)y * w + x];
        if (p == *old) continue;
        *old = p;
        ++changed;
        if (inFamily(family, p >> 16, (p >> 8) & 255, p & 255)) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    }
    XDestroyImage(image);
    if (!first && changed > 0)
      printf("%.1f %.2f %.2f %ld %ld\n", seen, n ? sx / n : -1, n ? sy / n : -1, n, changed);
    fflush(stdout);
    first = 0;
    nanosleep(&pause, NULL);
  }
  fprintf(stderr, "screen_watch: %ld grabs, one every %.2f ms\n", grabs, (nowMs() - began) / grabs);
  XCloseDisplay(display);
  return 0;
}
