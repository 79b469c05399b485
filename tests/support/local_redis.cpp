// Starting and stopping a test's own redis-server.
#include "support/local_redis.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/system_random.h"

namespace korva {
namespace {

constexpr const char* kProgram = "redis-server";
constexpr auto kStartLimit = std::chrono::seconds{10};

// A port nobody listens on now; redis-server may still lose it to another program before it
// binds, and is then started on another.
std::uint16_t freePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) throw std::runtime_error("no socket for a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof(address);
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(socket);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(socket);
  return ntohs(address.sin_port);
}

// Whether the store on the port answers PONG to a client that logs in with the password.
bool answers(std::uint16_t port, const std::string& password) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  timeval limit{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  bool pong = false;
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string ask = "AUTH " + password + "\r\nPING\r\n";
    if (send(socket, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
      std::string heard;
      std::array<char, 256> buffer{};
      while (heard.find("PONG") == std::string::npos && heard.find("-") == std::string::npos) {
        const ssize_t got = recv(socket, buffer.data(), buffer.size(), 0);
        if (got <= 0) break;
        heard.append(buffer.data(), static_cast<std::size_t>(got));
      }
      pong = heard.find("+PONG") != std::string::npos;
    }
  }
  close(socket);
  return pong;
}

std::string wholeFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

bool LocalRedis::available() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "/usr/bin" : path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/" + kProgram).c_str(), X_OK) == 0) return true;
  }
  return false;
}

LocalRedis::LocalRedis() {
  char drawn[32];
  std::snprintf(drawn, sizeof(drawn), "%016llx",
                static_cast<unsigned long long>(systemRandomWord()));
  password_ = drawn;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (startOn(freePort())) return;
  }
  throw std::runtime_error("redis-server would not start: " + wholeFile(folder_ / "redis.log"));
}

LocalRedis::~LocalRedis() {
  stop();
}

std::string LocalRedis::url() const {
  return "redis://:" + password_ + "@127.0.0.1:" + std::to_string(port_);
}

bool LocalRedis::startOn(std::uint16_t port) {
  const std::string portText = std::to_string(port);
  const std::string log = (folder_ / "redis.log").string();
  const std::string dir = folder_.path().string();
  std::vector<std::string> words{kProgram,    "--port",        portText,  "--bind",
                                 "127.0.0.1", "--requirepass", password_, "--save",
                                 "",          "--appendonly",  "no",      "--dir",
                                 dir,         "--logfile",     log};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("could not fork for redis-server");
  if (child == 0) {
    // Ends with the test's program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(kProgram, argv.data());
    _exit(127);
  }
  pid_ = child;
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // It ended: most likely the port was taken meanwhile.
      pid_ = -1;
      return false;
    }
    if (answers(port, password_)) {
      port_ = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
  stop();
  throw std::runtime_error("redis-server did not answer within 10 s: " +
                           wholeFile(folder_ / "redis.log"));
}

void LocalRedis::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void LocalRedis::start() {
  if (running()) return;
  // The port was its own a moment ago; should another program have taken it, that is a fault.
  if (!startOn(port_)) {
    throw std::runtime_error("redis-server could not start again on port " + std::to_string(port_) +
                             ": " + wholeFile(folder_ / "redis.log"));
  }
}

}  // namespace korva
