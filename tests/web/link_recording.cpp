// For the browser tests: what a replay link holds, read by the desktop's own reader. Prints the
// recording's text and exits 0, or prints the link's fault (one line) on standard error and
// exits 1. The link is the one argument.
#include <iostream>
#include <variant>

#include "app/share_link.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: web_link_recording LINK\n";
    return 2;
  }
  const auto read = korva::recordingTextFromLink(argv[1]);
  if (const auto* fault = std::get_if<korva::LinkFault>(&read)) {
    std::cerr << "korva: " << fault->message << '\n';
    return 1;
  }
  std::cout << std::get<std::string>(read);
  return 0;
}
