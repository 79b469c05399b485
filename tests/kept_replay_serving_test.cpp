// The host's web side serving its kept replays at their short links on 127.0.0.1: the recording
// to whoever fetches it, the page to a browser that opens the link, a line for one no longer
// kept, and every other path under /replay/ refused without reaching the page's files.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kept_replays.h"
#include "platform/websocket/websocket_server.h"
#include "support/scratch_folder.h"
#include "support/web_client.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kRecording =
    "korva recording 1\ngame 1.1.0\nseed 7\ntitle 1.25\nround\nsteps 186 checksum "
    "8f269d9676ee9c70\n";
constexpr std::string_view kIndex = "<!doctype html><title>korva</title>";
// What the site's own replay/ folder holds: no request under /replay/ may ever get it.
constexpr std::string_view kSiteFileUnderReplay = "A FILE OF THE SITE'S OWN";
constexpr std::string_view kBrowserAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

unsigned statusOf(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
  return static_cast<unsigned>(std::stoul(answer.substr(9, 3)));
}

class KeptReplayServing : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(scratch_ / "site" / "index.html", kIndex);
    writeFile(scratch_ / "site" / "replay" / "old.html", kSiteFileUnderReplay);
    writeFile(scratch_ / "site" / "replay" / (name_.text() + ".html"), kSiteFileUnderReplay);
    // Listed, as a build lists the page's files, so that only the short links keep them out.
    writeFile(scratch_ / "site" / "site.list",
              "index.html\nreplay/old.html\nreplay/" + name_.text() + ".html\n");
    kept_->keep(name_, std::string{kRecording});
    WebServerOptions options;
    options.siteFolder = scratch_ / "site";
    options.replays = kept_;
    server_ = WebSocketServer::start(options);
  }
  std::uint16_t port() const { return server_->port(); }
  std::string link() const { return "/replay/" + name_.text(); }
  std::string rawAnswer(const std::string& target) {
    RawConnection connection(port());
    connection.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return connection.readUntilClosed(3s);
  }

  ScratchFolder scratch_{"kept-replays"};
  // Read on the web side's thread.
  std::atomic<Instant> now_{Instant{}};
  std::shared_ptr<KeptReplays> kept_ = std::make_shared<KeptReplays>(
      KeptReplayLimits{.keptFor = 30min}, [this] { return now_.load(); });
  ReplayName name_ = ReplayName::drawn();
  std::unique_ptr<WebSocketServer> server_;
};

TEST_F(KeptReplayServing, TheRecordingIsServedWholeAndNeverCached) {
  const PageReply got = fetchPage(port(), link());
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.body, kRecording);
  EXPECT_EQ(got.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(got.cacheControl, "no-store");
  EXPECT_EQ(got.vary, "Accept");
  EXPECT_TRUE(got.keptAlive);
  // A query changes nothing, as for the page's files.
  EXPECT_EQ(fetchPage(port(), link() + "?again").body, kRecording);
  const PageReply head = fetchPage(port(), link(), "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.contentLength, kRecording.size());
  EXPECT_TRUE(head.body.empty());
}

TEST_F(KeptReplayServing, WhatTheHostKeepsLaterIsWhatTheLinkGivesNext) {
  const std::string longer =
      std::string{kRecording} + "round\nsteps 111 checksum bd13dc89388bcdd0\n";
  kept_->keep(name_, longer);
  EXPECT_EQ(fetchPage(port(), link()).body, longer);
}

TEST_F(KeptReplayServing, ABrowserOpeningTheLinkIsSentToThePageThatReplaysIt) {
  const PageReply opened = fetchPage(port(), link(), "GET", false, std::string{kBrowserAccept});
  EXPECT_EQ(opened.status, 303u);
  // Relative, so that a page served under a folder of a proxy's finds its own.
  EXPECT_EQ(opened.location, "../?kept=" + name_.text());
  EXPECT_EQ(opened.vary, "Accept");
  EXPECT_TRUE(opened.body.empty());
  // The page's own fetch of it, and any other client's, get the recording.
  for (const std::string accept : {"*/*", "text/plain", "application/octet-stream"}) {
    SCOPED_TRACE(accept);
    EXPECT_EQ(fetchPage(port(), link(), "GET", false, accept).body, kRecording);
  }
}

TEST_F(KeptReplayServing, AReplayWhoseTimeIsOverOrNeverKeptSaysSoInALine) {
  const std::string unknown = "/replay/" + ReplayName::drawn().text();
  for (const std::string& target : {unknown, link()}) {
    if (target == link()) now_.store(now_.load() + 30min);
    SCOPED_TRACE(target);
    const PageReply got = fetchPage(port(), target);
    EXPECT_EQ(got.status, 404u);
    EXPECT_EQ(got.body, "this replay is no longer kept\n");
    EXPECT_EQ(got.cacheControl, "no-store");
    // A browser still goes to the page, which says it in the page's words.
    const PageReply opened = fetchPage(port(), target, "GET", false, std::string{kBrowserAccept});
    EXPECT_EQ(opened.status, 303u);
  }
}

TEST_F(KeptReplayServing, PathsUnderReplayThatNameNoReplayAreRefusedAndReachNoFile) {
  const std::string name = name_.text();
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> targets{
      "/replay/",
      "/replay/old.html",
      "/replay/" + name + ".html",
      "/replay/" + lower,
      "/replay/" + name.substr(1),
      "/replay/" + name + "A",
      "/replay/" + name + "/",
      "/replay/" + name + "/../../index.html",
      "/replay/../index.html",
      "/replay/..%2findex.html",
      "/replay/%2e%2e/index.html",
      "/replay/" + name.substr(0, 23) + "%" + std::to_string(static_cast<int>(name.back())),
      "/replay//" + name,
      "/replay/" + name.substr(0, 23) + "I",
      "/replay/" + name.substr(0, 23) + "U",
      "/replay/" + std::string(7000, 'A'),
      "/replay/" + name.substr(0, 12) + "-" + name.substr(12),
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target.substr(0, 60));
    const std::string answer = rawAnswer(target);
    EXPECT_EQ(statusOf(answer), 404u) << answer.substr(0, 80);
    EXPECT_EQ(answer.find(kSiteFileUnderReplay), std::string::npos);
    EXPECT_EQ(answer.find(kIndex), std::string::npos);
    EXPECT_EQ(answer.find("korva recording"), std::string::npos);
    EXPECT_EQ(answer.find("Location:"), std::string::npos);
  }
  // The page's files are served as ever.
  EXPECT_EQ(fetchPage(port(), "/").body, kIndex);
}

TEST(KeptReplayServingWithout, AHostKeepingNoReplaysSaysEachIsNoLongerKept) {
  const auto server = WebSocketServer::start({});
  const PageReply got = fetchPage(server->port(), "/replay/" + ReplayName::drawn().text());
  EXPECT_EQ(got.status, 404u);
  EXPECT_EQ(got.body, "this replay is no longer kept\n");
}

}  // namespace
}  // namespace korva
