// One page request to the host's web side on 127.0.0.1, made by the tests' own client: the
// answer's body on standard output, and "status N" (0: no answer) on standard error.
//   fetch_page --port P --target /replay/NAME [--accept TYPES]
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "support/web_client.h"

int main(int argc, char** argv) {
  std::string target;
  std::string accept;
  long port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--port") {
      port = std::stol(argv[i + 1]);
    } else if (option == "--target") {
      target = argv[i + 1];
    } else if (option == "--accept") {
      accept = argv[i + 1];
    } else {
      std::cerr << "fetch_page: unknown option " << option << '\n';
      return 2;
    }
  }
  if (port <= 0 || port > 65535 || !target.starts_with('/')) {
    std::cerr << "usage: fetch_page --port P --target /PATH [--accept TYPES]\n";
    return 2;
  }
  const korva::PageReply reply =
      korva::fetchPage(static_cast<std::uint16_t>(port), target, "GET", false, accept);
  std::cout.write(reply.body.data(), static_cast<std::streamsize>(reply.body.size()));
  std::cout.flush();
  std::cerr << "status " << reply.status << '\n';
  return reply.status == 0 ? 1 : 0;
}
