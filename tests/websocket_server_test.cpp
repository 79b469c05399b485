// The host's web side on 127.0.0.1: the page's files and nothing else, hostile requests and
// floods refused within their bounds, machines over WebSocket through the Network interface,
// and the same under TLS with a certificate the test makes.
#include "platform/websocket/websocket_server.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/service_probes.h"
#include "platform/websocket/local_probe.h"
#include "support/scratch_folder.h"
#include "support/web_client.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kSecret = "SECRET-OUTSIDE-THE-SITE";

void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string wasmBytes() {
  std::string bytes{"\0asm\1\0\0\0", 8};
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i * 7));
  return bytes;
}

// A page's folder with files of every kind the page has, and its list of them as the build
// writes it; files that must never be served, listed or not, and links out of it; beside it
// (outside the folder) a secret no request may reach.
class SiteFolder {
 public:
  SiteFolder() {
    writeFile(site() / "index.html", "<!doctype html><title>korva</title>");
    writeFile(site() / "korva.js", "createKorva();");
    writeFile(site() / "korva.wasm", wasmBytes());
    writeFile(site() / "korva.webmanifest", "{\"name\": \"korva\"}");
    writeFile(site() / "icons" / "korva-256.png", "\x89PNG\r\n\x1a\n");
    writeFile(site() / "notes.korva", "a recording is not part of the page");
    writeFile(site() / ".hidden.js", "hidden");
    writeFile(site() / "odd name.js", "a name a request would have to encode");
    writeFile(scratch_ / "secret.txt", kSecret);
    writeFile(scratch_ / "outside" / "secret.txt", kSecret);
    fs::create_symlink(scratch_ / "secret.txt", site() / "leak.txt");
    fs::create_directory_symlink(scratch_ / "outside", site() / "outdir");
    fs::create_symlink(site() / "index.html", site() / "inside.html");
    // Of a type the page has, but none of the build's: a copy, a note left beside the page.
    writeFile(site() / "extra.js", "not the build's");
    writeFile(site() / "icons" / "old.png", "not the build's");
    writeFile(site() / "site.list",
              "index.html\nkorva.js\nkorva.wasm\nkorva.webmanifest\nicons/korva-256.png\n"
              "inside.html\nnotes.korva\n.hidden.js\nodd name.js\nleak.txt\noutdir/secret.txt\n"
              "../secret.txt\nicons/../index.html\n/index.html\nmissing.js\n");
  }
  fs::path site() const { return scratch_ / "site"; }
  const ScratchFolder& scratch() const { return scratch_; }

 private:
  ScratchFolder scratch_{"web-site"};
};

unsigned statusOf(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
  return static_cast<unsigned>(std::stoul(answer.substr(9, 3)));
}

// What the game's side sees: the next event, waiting on the server as the game does.
std::optional<NetworkEvent> nextEvent(WebSocketServer& server, Duration limit = 3s) {
  const auto until = Steady::now() + limit;
  NetworkEvent event;
  while (!server.poll(event)) {
    const auto now = Steady::now();
    if (now >= until) return std::nullopt;
    server.waitForTraffic(until - now);
  }
  return event;
}

Connection expectConnected(WebSocketServer& server) {
  const auto event = nextEvent(server);
  EXPECT_TRUE(event && event->kind == NetworkEvent::Kind::Connected);
  return event ? event->connection : Connection{0, -1};
}

bool readable(int handle) {
  pollfd wake{handle, POLLIN, 0};
  return ::poll(&wake, 1, 0) == 1;
}

class WebServer : public ::testing::Test {
 protected:
  void SetUp() override { server_ = WebSocketServer::start({0, folder_.site(), {}, {}}); }
  std::uint16_t port() const { return server_->port(); }
  std::string rawAnswer(const std::string& request, const std::string& from = "127.0.0.1") {
    RawConnection connection(port(), from);
    connection.write(request);
    return connection.readUntilClosed(3s);
  }

  SiteFolder folder_;
  std::unique_ptr<WebSocketServer> server_;
};

TEST_F(WebServer, ServesThePagesFilesWithTheirTypesAndBytes) {
  struct Case {
    std::string target;
    std::string type;
    std::string bytes;
  };
  const std::string index = "<!doctype html><title>korva</title>";
  const std::vector<Case> cases{
      {"/", "text/html; charset=utf-8", index},
      {"/index.html", "text/html; charset=utf-8", index},
      {"/?random-keys=7", "text/html; charset=utf-8", index},
      {"/inside.html", "text/html; charset=utf-8", index},
      {"/korva.js", "text/javascript; charset=utf-8", "createKorva();"},
      {"/korva.wasm", "application/wasm", wasmBytes()},
      {"/korva.webmanifest", "application/manifest+json", "{\"name\": \"korva\"}"},
      {"/icons/korva-256.png", "image/png", "\x89PNG\r\n\x1a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const PageReply got = fetchPage(port(), c.target);
    EXPECT_EQ(got.status, 200u);
    EXPECT_EQ(got.contentType, c.type);
    EXPECT_EQ(got.body, c.bytes);
    EXPECT_TRUE(got.keptAlive);
    const PageReply head = fetchPage(port(), c.target, "HEAD");
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.contentType, c.type);
    EXPECT_EQ(head.contentLength, c.bytes.size());
    EXPECT_EQ(head.body, "");
  }
}

TEST_F(WebServer, UnlistedAndHostileTargetsAreRefusedWithoutReachingOutside) {
  struct Case {
    std::string target;
    unsigned status;
  };
  const std::vector<Case> cases{
      {"/extra.js", 404},  // a file of the page's types that the build's list does not name
      {"/icons/old.png", 404},
      {"/site.list", 404},
      {"/missing.js", 404},   // listed, and not there
      {"/notes.korva", 404},  // a file of a type the page does not have
      {"/.hidden.js", 404},
      {"/odd%20name.js", 404},
      {"/leak.txt", 404},  // a link out of the folder
      {"/outdir/secret.txt", 404},
      {"/../secret.txt", 404},
      {"/icons/../index.html", 404},
      {"/./index.html", 404},
      {"//index.html", 404},
      {"/INDEX.HTML", 404},
      {"/%2e%2e/secret.txt", 404},
      {"/%2E%2E%2Fsecret.txt", 404},
      {"/..%2fsecret.txt", 404},
      {"/%252e%252e%252fsecret.txt", 404},
      {"/..\\secret.txt", 404},
      {"/\\..\\secret.txt", 404},
      {"http://127.0.0.1/index.html", 404},  // absolute form
      {"http://127.0.0.1/../secret.txt", 404},
      {"secret.txt", 404},
      {"*", 404},
      {"/index.html%00.js", 404},
      {std::string{"/index.html\0.js", 15}, 400},
      {"/" + std::string(7000, 'a'), 404},
      {"/" + std::string(9000, 'a'), 431},  // longer than the request line may be
      {"/play", 404},                       // the machines' path, without an upgrade
      {"/site/index.html", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 60));
    const std::string answer =
        rawAnswer("GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 80);
    EXPECT_EQ(answer.find(kSecret), std::string::npos);
  }
}

TEST_F(WebServer, AnyOtherMethodOrABodyGetsAPlainStatusAndTheConnectionClosed) {
  struct Case {
    std::string request;
    unsigned status;
  };
  const std::string host = "Host: 127.0.0.1\r\n";
  const std::vector<Case> cases{
      {"POST /index.html HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", 405},
      {"PUT /index.html HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", 405},
      {"DELETE /index.html HTTP/1.1\r\n" + host + "\r\n", 405},
      {"OPTIONS * HTTP/1.1\r\n" + host + "\r\n", 405},
      {"TRACE / HTTP/1.1\r\n" + host + "\r\n", 405},
      {"CONNECT 127.0.0.1:22 HTTP/1.1\r\n" + host + "\r\n", 405},
      {"PATCH / HTTP/1.1\r\n" + host + "\r\n", 405},
      {"BREW /pot HTTP/1.1\r\n" + host + "\r\n", 405},
      {"GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 400},
      {"GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       400},
      {"GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(9000, 'x') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\n" + host +
           [] {
             std::string many;
             for (int i = 0; i < 600; ++i) many += "X-Header-" + std::to_string(i) + ": 1\r\n";
             return many;
           }() +
           "\r\n",
       431},
      {"GET / HTTP/1.1\r\n" + host + "Bad Header\r\n\r\n", 400},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 not http\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 40));
    RawConnection connection(port());
    connection.write(c.request);
    const std::string answer = connection.readUntilClosed(3s);
    EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 80);
    EXPECT_TRUE(connection.closed());
  }
}

TEST_F(WebServer, AConnectionCarriesAtMostAHundredRequests) {
  std::string pipelined;
  for (int i = 0; i < 101; ++i) pipelined += "HEAD /korva.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  RawConnection connection(port());
  connection.write(pipelined);
  const std::string answers = connection.readUntilClosed(5s);
  EXPECT_TRUE(connection.closed());
  std::size_t count = 0;
  for (auto at = answers.find("HTTP/1.1 200"); at != std::string::npos;
       at = answers.find("HTTP/1.1 200", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 100u);
}

TEST(WebServerWithoutSite, EveryRequestIsNotFound) {
  const auto server = WebSocketServer::start({});
  EXPECT_EQ(fetchPage(server->port(), "/").status, 404u);
  EXPECT_EQ(fetchPage(server->port(), "/index.html").status, 404u);
}

TEST(WebServerStart, SaysWhatItCannotHave) {
  const auto first = WebSocketServer::start({});
  try {
    WebSocketServer::start({first->port(), {}, {}, {}});
    ADD_FAILURE() << "a second server had the same port";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string{error.what()},
              "cannot open TCP port " + std::to_string(first->port()) +
                  " for the page and its machines: is another program using it?");
  }
  const ScratchFolder scratch{"web-missing"};
  EXPECT_THROW(WebSocketServer::start({0, scratch / "no-such-folder", {}, {}}), std::runtime_error);
}

TEST_F(WebServer, AMachineTalksOnBothChannelsThroughTheNetwork) {
  TestMachine machine(port());
  ASSERT_TRUE(machine.open());
  const Connection connection = expectConnected(*server_);
  EXPECT_EQ(connection, (Connection{0, 0}));
  EXPECT_EQ(server_->describe(connection).rfind("127.0.0.1:", 0), 0u);
  EXPECT_LT(server_->sinceConnected(connection), 1s);

  machine.sendBinary(Bytes{0, 10, 20, 30});
  machine.sendBinary(Bytes{1, 7});
  machine.sendBinary(Bytes{1});
  const auto control = nextEvent(*server_);
  ASSERT_TRUE(control);
  EXPECT_EQ(control->kind, NetworkEvent::Kind::Received);
  EXPECT_EQ(control->channel, NetworkChannel::Control);
  EXPECT_EQ(Bytes(control->message().begin(), control->message().end()), (Bytes{10, 20, 30}));
  const auto inputs = nextEvent(*server_);
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->channel, NetworkChannel::Inputs);
  EXPECT_EQ(Bytes(inputs->message().begin(), inputs->message().end()), (Bytes{7}));
  const auto empty = nextEvent(*server_);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->channel, NetworkChannel::Inputs);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_LT(server_->sinceHeard(connection), 1s);

  const Bytes largest(kLargestDatagram, 0x5a);
  server_->send(connection, NetworkChannel::Control, Bytes{4, 5});
  server_->send(connection, NetworkChannel::Inputs, largest);
  server_->send(connection, NetworkChannel::Inputs, Bytes(kLargestDatagram + 1, 1));  // dropped
  server_->send(connection, NetworkChannel::Control, Bytes{6});
  EXPECT_EQ(machine.receive(3s), (Bytes{0, 4, 5}));
  Bytes framedLargest{1};
  framedLargest.insert(framedLargest.end(), largest.begin(), largest.end());
  EXPECT_EQ(machine.receive(3s), framedLargest);
  EXPECT_EQ(machine.receive(3s), (Bytes{0, 6}));
  const NetworkTotals totals = server_->totals();
  EXPECT_EQ(totals.packetsSent, 3u);
  // The upgrade's answer and three frames with their headers.
  EXPECT_GT(totals.bytesSent, 3u + 1 + kLargestDatagram + 2 + 100);

  // A second machine has the next number; the first one leaves.
  TestMachine second(port());
  ASSERT_TRUE(second.open());
  EXPECT_EQ(expectConnected(*server_), (Connection{0, 1}));
  machine.close();
  const auto gone = nextEvent(*server_);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, NetworkEvent::Kind::Disconnected);
  EXPECT_EQ(gone->connection, connection);
  EXPECT_EQ(server_->sinceHeard(connection), Duration::max());
  EXPECT_EQ(server_->sinceConnected(connection), Duration::max());
}

TEST_F(WebServer, TheWakeHandleIsReadableExactlyWhileEventsWait) {
  EXPECT_FALSE(readable(server_->wakeHandle()));
  const auto before = Steady::now();
  server_->waitForTraffic(200ms);
  EXPECT_GE(Steady::now() - before, 200ms);
  TestMachine machine(port());
  ASSERT_TRUE(machine.open());
  server_->waitForTraffic(3s);
  EXPECT_TRUE(readable(server_->wakeHandle()));
  NetworkEvent event;
  ASSERT_TRUE(server_->poll(event));
  EXPECT_EQ(event.kind, NetworkEvent::Kind::Connected);
  EXPECT_FALSE(readable(server_->wakeHandle()));
  EXPECT_FALSE(server_->poll(event));
}

TEST_F(WebServer, AMachineTheGameEndsGetsWhatWasSentAndNoEventFollows) {
  TestMachine machine(port());
  const Connection connection = expectConnected(*server_);
  server_->send(connection, NetworkChannel::Control, Bytes{9, 9});
  server_->disconnect(connection);
  server_->send(connection, NetworkChannel::Control, Bytes{8});  // after the end: dropped
  EXPECT_EQ(machine.receive(3s), (Bytes{0, 9, 9}));
  EXPECT_TRUE(machine.closedWithin(3s));
  EXPECT_EQ(nextEvent(*server_, 500ms), std::nullopt);
  EXPECT_EQ(server_->sinceHeard(connection), Duration::max());
}

TEST_F(WebServer, ManyMessagesArriveInOrderWhileTheGameIsSlowToTakeThem) {
  TestMachine machine(port());
  const Connection connection = expectConnected(*server_);
  constexpr int kMessages = 1000;
  for (int i = 0; i < kMessages; ++i) {
    machine.sendBinary(Bytes{1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
  }
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < kMessages; ++i) {
    const auto event = nextEvent(*server_);
    ASSERT_TRUE(event) << "message " << i << " never came";
    ASSERT_EQ(event->connection, connection);
    ASSERT_EQ(event->size, 2u);
    ASSERT_EQ(event->bytes[0] | (event->bytes[1] << 8), i);
  }
}

TEST_F(WebServer, TheUpgradeChecksTheOriginAndThePath) {
  const std::string own = "http://127.0.0.1:" + std::to_string(port());
  struct Case {
    MachineOptions options;
    unsigned refusal;  // 0: let in
  };
  const std::vector<Case> cases{
      {{false, "/play", std::nullopt, std::nullopt}, 0},
      {{false, "/play", own, std::nullopt}, 0},
      {{false, "/play", "http://localhost:7", "localhost:7"}, 0},
      {{false, "/play", "http://evil.example", std::nullopt}, 403},
      // A page that rebinds its own name to the host's address: its Origin and Host agree.
      {{false, "/play", "http://evil.example:" + std::to_string(port()),
        "evil.example:" + std::to_string(port())},
       403},
      {{false, "/play", "https://127.0.0.1:" + std::to_string(port()), std::nullopt}, 403},
      {{false, "/play", own + ".evil.example", std::nullopt}, 403},
      {{false, "/play", "null", std::nullopt}, 403},
      {{false, "/index.html", std::nullopt, std::nullopt}, 404},
      {{false, "/play/", std::nullopt, std::nullopt}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.origin.value_or("no origin") + " " + c.options.target);
    TestMachine machine(port(), c.options);
    EXPECT_EQ(machine.open(), c.refusal == 0);
    if (c.refusal != 0) {
      EXPECT_EQ(machine.refusal(), c.refusal);
    }
  }
}

TEST_F(WebServer, WhatNoMachineSendsClosesItsConnection) {
  struct Case {
    std::string what;
    std::function<void(TestMachine&)> send;
  };
  const std::vector<Case> cases{
      {"a message over the largest",
       [](TestMachine& m) { m.sendBinary(Bytes(1 + kLargestDatagram + 1, 0)); }},
      {"a text message", [](TestMachine& m) { m.sendText("hello"); }},
      {"an unknown channel",
       [](TestMachine& m) {
         m.sendBinary(Bytes{2, 1, 2});
       }},
      {"an empty message", [](TestMachine& m) { m.sendBinary(Bytes{}); }},
      {"junk after the upgrade", [](TestMachine& m) { m.sendRaw("GET / HTTP/1.1\r\n\r\n"); }},
      {"an unmasked frame",
       [](TestMachine& m) {
         m.sendRaw(std::string{"\x82\x02\x00\x01", 4});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine machine(port());
    const Connection connection = expectConnected(*server_);
    // The largest message there is still goes through.
    Bytes largest(1 + kLargestDatagram, 3);
    largest[0] = 0;
    machine.sendBinary(largest);
    const auto arrived = nextEvent(*server_);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->size, kLargestDatagram);
    c.send(machine);
    EXPECT_TRUE(machine.closedWithin(3s));
    const auto gone = nextEvent(*server_);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, NetworkEvent::Kind::Disconnected);
    EXPECT_EQ(gone->connection, connection);
  }
}

TEST_F(WebServer, AMachineThatStopsReadingIsClosed) {
  TestMachine machine(port());
  const Connection connection = expectConnected(*server_);
  const Bytes message(kLargestDatagram, 0x77);
  std::optional<NetworkEvent> gone;
  // Far more than the socket's buffers and the unsent queue hold together.
  for (int i = 0; i < 50000 && !gone; ++i) {
    server_->send(connection, NetworkChannel::Inputs, message);
    if (i % 100 == 0) gone = nextEvent(*server_, 1ms);
  }
  if (!gone) gone = nextEvent(*server_, 5s);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, NetworkEvent::Kind::Disconnected);
}

TEST_F(WebServer, ASlowClientIsCutAtTheDeadlineWhileAnotherIsServedAtOnce) {
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  RawConnection slow(port());
  const auto started = Steady::now();
  std::atomic<bool> cut{false};
  std::thread dribble([&] {
    for (char byte : request) {
      if (!slow.write(std::string_view{&byte, 1}) || slow.closedWithin(1s)) break;
    }
    cut = slow.closed();
  });
  std::this_thread::sleep_for(1500ms);
  const auto asked = Steady::now();
  EXPECT_EQ(fetchPage(port(), "/korva.js").status, 200u);
  EXPECT_LT(Steady::now() - asked, 1s);
  dribble.join();
  EXPECT_TRUE(cut);
  const auto lasted = Steady::now() - started;
  EXPECT_GE(lasted, 4500ms);
  EXPECT_LT(lasted, 8s);
}

TEST_F(WebServer, AFloodOfConnectionsIsCappedAndOthersAreStillServed) {
  struct Case {
    int addresses;
    std::size_t cap;  // 32 visits from one address (a household's four browsers), 64 in all
  };
  for (const Case c : {Case{1, 32}, Case{100, 64}}) {
    SCOPED_TRACE(std::to_string(c.addresses) + " addresses");
    const auto started = Steady::now();
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 500; ++i) {
      flood.push_back(std::make_unique<RawConnection>(
          port(), "127.0.0." + std::to_string(2 + i % c.addresses)));
    }
    const auto countOpen = [&flood] {
      std::size_t open = 0;
      for (auto& connection : flood) open += connection->closedWithin(0ms) ? 0u : 1u;
      return open;
    };
    // Before the second in which a connection must say something.
    std::size_t open = flood.size();
    while (open > c.cap && Steady::now() - started < 800ms) open = countOpen();
    EXPECT_EQ(open, c.cap);
    // Saying nothing, they are all ended within about a second of their connect.
    while (open > 0 && Steady::now() - started < 2500ms) open = countOpen();
    EXPECT_EQ(open, 0u);
    EXPECT_GE(Steady::now() - started, 1s);
    const auto asked = Steady::now();
    EXPECT_EQ(fetchPage(port(), "/").status, 200u);
    TestMachine machine(port());
    EXPECT_TRUE(machine.open());
    EXPECT_LT(Steady::now() - asked, 1s);
    const Connection connection = expectConnected(*server_);
    machine.sendBinary(Bytes{0, 1});
    const auto arrived = nextEvent(*server_);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->connection, connection);
    machine.close();
    EXPECT_TRUE(nextEvent(*server_));
  }
}

// Every event the server has for the game within `limit`, the connections that came and went
// followed in `open`.
std::vector<NetworkEvent> drainEvents(WebSocketServer& server, std::set<Connection>& open,
                                      Duration limit = 300ms) {
  std::vector<NetworkEvent> events;
  while (const auto event = nextEvent(server, limit)) {
    if (event->kind == NetworkEvent::Kind::Connected) open.insert(event->connection);
    if (event->kind == NetworkEvent::Kind::Disconnected) open.erase(event->connection);
    events.push_back(*event);
  }
  return events;
}

TEST_F(WebServer, AHouseholdBehindOneAddressIsServedWhileItsSilentSocketsGiveWay) {
  const std::string home = "127.0.0.9";
  MachineOptions fromHome;
  fromHome.from = home;
  std::set<Connection> open;
  // Four machines that play, each having said its first word.
  std::vector<std::unique_ptr<TestMachine>> playing;
  for (int i = 0; i < 4; ++i) {
    playing.push_back(std::make_unique<TestMachine>(port(), fromHome));
    ASSERT_TRUE(playing.back()->open());
    playing.back()->sendBinary(Bytes{0, static_cast<std::uint8_t>(i)});
  }
  drainEvents(*server_, open);
  const std::set<Connection> players = open;
  ASSERT_EQ(players.size(), 4u);
  // Four browsers loading the page's files, six connections each, every one in the middle of
  // a request.
  std::vector<std::unique_ptr<RawConnection>> loading;
  for (int i = 0; i < 24; ++i) {
    loading.push_back(std::make_unique<RawConnection>(port(), home));
    loading.back()->write("GET /korva.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  // Twenty sockets from the same address that never say a word.
  std::vector<std::unique_ptr<TestMachine>> silent;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(std::make_unique<TestMachine>(port(), fromHome));
    EXPECT_TRUE(silent.back()->open()) << "silent socket " << i;
  }
  drainEvents(*server_, open);
  // A machine of the household's that comes now gets in at once and is heard.
  const auto asked = Steady::now();
  TestMachine newcomer(port(), fromHome);
  ASSERT_TRUE(newcomer.open());
  EXPECT_LT(Steady::now() - asked, 500ms);
  newcomer.sendBinary(Bytes{0, 9});
  const auto events = drainEvents(*server_, open);
  const auto heard = std::find_if(events.begin(), events.end(), [&](const NetworkEvent& event) {
    return event.kind == NetworkEvent::Kind::Received && players.count(event.connection) == 0;
  });
  EXPECT_NE(heard, events.end()) << "the newcomer was not heard";
  // Only silent sockets gave way: the players and the loading pages are all still there.
  for (const Connection player : players)
    EXPECT_EQ(open.count(player), 1u) << "machine " << player.number;
  EXPECT_LE(open.size(), 8u) << "more machines than an address's share";
  for (auto& connection : loading) EXPECT_FALSE(connection->closedWithin(0ms));
  for (auto& machine : playing) {
    machine->sendBinary(Bytes{1, 2});
    EXPECT_FALSE(machine->closedWithin(0ms));
  }
}

TEST_F(WebServer, AFloodOfPingsEndsItsConnectionOnly) {
  struct Case {
    int pings;
    bool ended;
  };
  // A client's ping, masked as every frame from a client is.
  const std::string ping{"\x89\x80\x01\x02\x03\x04", 6};
  for (const Case c : {Case{5, false}, Case{20000, true}}) {
    SCOPED_TRACE(std::to_string(c.pings) + " pings");
    TestMachine machine(port());
    TestMachine other(port());
    std::set<Connection> open;
    drainEvents(*server_, open);
    ASSERT_EQ(open.size(), 2u);
    std::string pings;
    for (int i = 0; i < c.pings; ++i) pings += ping;
    machine.sendRaw(pings);
    if (c.ended) {
      EXPECT_TRUE(machine.closedWithin(2s));
    } else {
      // Still heard: a wait for a close would end the connection from this side.
      machine.sendBinary(Bytes{0, 6});
    }
    const auto events = drainEvents(*server_, open);
    EXPECT_EQ(open.size(), c.ended ? 1u : 2u);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const NetworkEvent& event) {
                              return event.kind == NetworkEvent::Kind::Received;
                            }),
              c.ended ? 0 : 1);
    // The other machine is heard as ever.
    other.sendBinary(Bytes{0, 7});
    const auto arrived = nextEvent(*server_);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->kind, NetworkEvent::Kind::Received);
    other.close();
    machine.close();
    drainEvents(*server_, open);
  }
}

TEST_F(WebServer, StoppingTheServerClosesItsMachines) {
  TestMachine machine(port());
  expectConnected(*server_);
  RawConnection visitor(port());
  const auto stopping = Steady::now();
  server_.reset();
  EXPECT_LT(Steady::now() - stopping, 1s);
  EXPECT_TRUE(machine.closedWithin(1s));
  EXPECT_TRUE(visitor.closedWithin(1s));
}

// A throwaway certificate for 127.0.0.1 and its key, made by the openssl command.
class TlsFiles {
 public:
  TlsFiles() {
    makeKeyAndCertificate("key.pem", "cert.pem");
    makeKeyAndCertificate("other-key.pem", "other-cert.pem");
    writeFile(scratch_ / "junk.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n");
  }
  fs::path operator/(const char* name) const { return scratch_ / name; }
  const fs::path& folder() const { return scratch_.path(); }

 private:
  void makeKeyAndCertificate(const char* key, const char* certificate) {
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
        "/CN=127.0.0.1 -keyout '" +
        (scratch_ / key).string() + "' -out '" + (scratch_ / certificate).string() +
        "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
  }
  ScratchFolder scratch_{"web-tls"};
};

TEST(WebServerTls, ServesThePageAndMachinesOverTlsOnly) {
  const SiteFolder folder;
  const TlsFiles tls;
  const auto server = WebSocketServer::start({0, folder.site(), tls / "cert.pem", tls / "key.pem"});
  EXPECT_TRUE(server->secure());
  const PageReply page = fetchPage(server->port(), "/korva.wasm", "GET", true);
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.contentType, "application/wasm");
  EXPECT_EQ(page.body, wasmBytes());
  EXPECT_EQ(fetchPage(server->port(), "/").status, 0u);  // no plain http

  TestMachine machine(server->port(),
                      {true, "/play", "https://127.0.0.1:" + std::to_string(server->port()), {}});
  ASSERT_TRUE(machine.open());
  const Connection connection = expectConnected(*server);
  machine.sendBinary(Bytes{1, 42});
  const auto arrived = nextEvent(*server);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->channel, NetworkChannel::Inputs);
  EXPECT_EQ(arrived->size, 1u);
  EXPECT_EQ(arrived->bytes[0], 42);
  server->send(connection, NetworkChannel::Control, Bytes{43});
  EXPECT_EQ(machine.receive(3s), (Bytes{0, 43}));
  TestMachine plainOrigin(server->port(), {true, "/play", "http://127.0.0.1", {}});
  EXPECT_EQ(plainOrigin.refusal(), 403u);
}

TEST(WebServerAnswers, TheProgramsAnswersComeBeforeThePagesFiles) {
  const SiteFolder folder;
  const auto probes = std::make_shared<ServiceProbes>();
  WebServerOptions options{0, folder.site(), {}, {}};
  options.answers = probes;
  const auto server = WebSocketServer::start(options);
  const PageReply starting = fetchPage(server->port(), "/ready");
  EXPECT_EQ(starting.status, 503u);
  EXPECT_EQ(starting.body, "starting\n");
  EXPECT_EQ(starting.contentType, "text/plain; charset=utf-8");
  probes->ready();
  const PageReply ready = fetchPage(server->port(), "/ready?from=balancer");
  EXPECT_EQ(ready.status, 200u);
  EXPECT_EQ(ready.body, "ready\n");
  EXPECT_EQ(fetchPage(server->port(), "/health").body, "alive\n");
  // HEAD has the status alone.
  const PageReply head = fetchPage(server->port(), "/health", "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.body.empty());
  // The page's files as before, and what is neither still not found.
  EXPECT_EQ(fetchPage(server->port(), "/korva.js").body, "createKorva();");
  EXPECT_EQ(fetchPage(server->port(), "/healthy").status, 404u);
  // Without answers the paths are no more than missing files.
  const auto plain = WebSocketServer::start({0, folder.site(), {}, {}});
  EXPECT_EQ(fetchPage(plain->port(), "/health").status, 404u);
}

TEST(WebServerAnswers, ALocalServerIsAskedOverHttpOrTls) {
  const SiteFolder folder;
  const TlsFiles tls;
  const auto probes = std::make_shared<ServiceProbes>();
  probes->ready();
  WebServerOptions plainOptions{0, folder.site(), {}, {}};
  plainOptions.answers = probes;
  WebServerOptions secureOptions{0, folder.site(), tls / "cert.pem", tls / "key.pem"};
  secureOptions.answers = probes;
  for (const WebServerOptions& options : {plainOptions, secureOptions}) {
    SCOPED_TRACE(options.tlsCertificate ? "over TLS" : "over plain HTTP");
    const auto server = WebSocketServer::start(options);
    const LocalProbeReply health = askLocalServer(server->port(), "/health", 3000ms);
    EXPECT_EQ(health.status, 200u) << health.error;
    EXPECT_EQ(health.body, "alive\n");
    probes->stopping();
    EXPECT_EQ(askLocalServer(server->port(), "/ready", 3000ms).status, 503u);
  }
  // Nothing on the port: said at once.
  std::uint16_t unused = 0;
  {
    const auto gone = WebSocketServer::start({0, {}, {}, {}});
    unused = gone->port();
  }
  const auto before = Steady::now();
  const LocalProbeReply nobody = askLocalServer(unused, "/health", 3000ms);
  EXPECT_EQ(nobody.status, 0u);
  EXPECT_NE(nobody.error.find("nothing answers on 127.0.0.1:"), std::string::npos) << nobody.error;
  EXPECT_LT(Steady::now() - before, 2s);
}

TEST(WebServerTls, ACertificateOrKeyThatCannotBeUsedIsSaidSo) {
  const TlsFiles tls;
  struct Case {
    std::optional<fs::path> certificate, key;
    std::string says;
  };
  const std::vector<Case> cases{
      {tls / "cert.pem", tls / "missing.pem",
       "cannot load the TLS key " + (tls / "missing.pem").string() + ": no such file"},
      {tls / "missing.pem", tls / "key.pem",
       "cannot load the TLS certificate " + (tls / "missing.pem").string() + ": no such file"},
      {tls / "cert.pem", tls / "junk.pem",
       "cannot load the TLS key " + (tls / "junk.pem").string()},
      {tls / "junk.pem", tls / "key.pem",
       "cannot load the TLS certificate " + (tls / "junk.pem").string()},
      {tls / "cert.pem", tls / "other-key.pem",
       "cannot load the TLS key " + (tls / "other-key.pem").string()},
      {tls / "cert.pem", std::nullopt, "a TLS certificate and its key go together"},
      // A folder is said to be one, not missing.
      {tls.folder(), tls / "key.pem",
       "cannot load the TLS certificate " + tls.folder().string() + ": it is a folder, not a file"},
      {tls / "cert.pem", tls.folder(),
       "cannot load the TLS key " + tls.folder().string() + ": it is a folder, not a file"},
      {fs::path{"/dev/null"}, tls / "key.pem",
       "cannot load the TLS certificate /dev/null: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      WebSocketServer::start({0, {}, c.certificate, c.key});
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string{error.what()}.rfind(c.says, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace korva
