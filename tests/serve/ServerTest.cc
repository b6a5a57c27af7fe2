// The server over loopback, started in the test's own process on a free
// port: every endpoint, the errors, the Host check and the token, streams,
// aborts when a client goes away, timeouts, load and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "../common/Environment.h"
#include "../common/ProcessTag.h"
#include "../common/Watchdog.h"
#include "ServeClient.h"
#include "serve/Server.h"
#include "sources/Sources.h"

namespace {

using nlohmann::json;
using serve_test::Get;
using serve_test::Raw;
using serve_test::Reply;
using serve_test::Stream;
using tessik_serve::Catalogue;
using tessik_serve::Server;
using tessik_serve::ServerOptions;

// The plugins' fixture (15 documents, tests/plugins/fixture/docs.tsv) as
// three sources: "notes" (files), "glossary" (Xapian), "manual" (SQLite).
Catalogue Fixture() {
  Catalogue c;
  c.list = tessik_cli::ListToSearch(TESSIK_FIXTURE_LIST);
  return c;
}

Catalogue Stalling() {
  Catalogue c;
  c.plugins.push_back(TESSIK_STALL_PLUGIN);
  return c;
}

ServerOptions Quiet() {
  ServerOptions o;
  o.port = 0;
  o.stopOnSignals = false;
  o.log = nullptr;
  return o;
}

// A server on its own thread for the scope.
struct Running {
  Running(ServerOptions o, Catalogue c) : server(std::move(o), std::move(c)) {
    port = server.Listen();
    thread = std::thread([this] { clean = server.Run(); });
  }
  ~Running() { Stop(); }
  void Stop() {
    server.Stop();
    if (thread.joinable()) thread.join();
  }
  Server server;
  uint16_t port = 0;
  std::atomic<bool> clean{false};
  std::thread thread;
};

std::vector<std::string> Ids(const json& hits) {
  std::vector<std::string> ids;
  for (const json& h : hits) ids.push_back(h["domain"].get<std::string>() + "/" + h["id"].get<std::string>());
  return ids;
}

TEST(Serve, EndpointsAnswerWithTheirTypesAndSecurityHeaders) {
  Watchdog watchdog(std::chrono::seconds(60), "endpoints");
  Running s(Quiet(), Fixture());
  const std::pair<std::string, std::string> pages[] = {
      {"/", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/app.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/opensearch.xml", "application/opensearchdescription+xml"},
      {"/health", "application/json"},
      {"/synonyms?word=dog", "application/json"},
      {"/stems?word=running", "application/json"},
      {"/search?q=bank&limit=3", "application/json"},
      {"/search?q=bank&limit=3&format=xml", "application/xml; charset=utf-8"},
      {"/search?q=bank&limit=3&format=html", "text/html; charset=utf-8"}};
  for (const auto& [target, type] : pages) {
    SCOPED_TRACE(target);
    const Reply r = Get(s.port, target);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.headers.at("content-type"), type);
    EXPECT_EQ(r.headers.at("content-security-policy"), "default-src 'self'");
    EXPECT_EQ(r.headers.at("x-content-type-options"), "nosniff");
    EXPECT_EQ(r.headers.at("referrer-policy"), "no-referrer");
    EXPECT_EQ(r.headers.count("access-control-allow-origin"), 0u);
  }
  // The page links its script and style and holds neither inline.
  const std::string page = Get(s.port, "/").body;
  EXPECT_NE(page.find("<script src=\"/app.js\""), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("style="), std::string::npos);
  EXPECT_NE(Get(s.port, "/opensearch.xml").body.find("/search?q={searchTerms}"), std::string::npos);

  const json health = json::parse(Get(s.port, "/health").body);
  EXPECT_EQ(health["sources"].size(), 3u);
  for (const json& source : health["sources"]) EXPECT_EQ(source["state"], "ready") << source.dump();
  EXPECT_FALSE(json::parse(Get(s.port, "/synonyms?word=dog").body).empty());

  // Five documents speak of a bank, a river or an apple; each source holds
  // them all, so each is one hit that every source found.
  const std::string any = "/search?q=bank+river+apple&any=1";
  const json found = json::parse(Get(s.port, any + "&limit=3").body);
  EXPECT_EQ(found["merge"], "stats");
  EXPECT_EQ(found["partial"], false);
  EXPECT_EQ(found["hits"].size(), 3u);
  EXPECT_EQ(found["plugins"].size(), 3u);
  EXPECT_EQ(json::parse(Get(s.port, any + "&limit=10").body)["hits"].size(), 5u);
  // Paging: offset 1 shows the same ranking from its second hit.
  const json paged = json::parse(Get(s.port, any + "&limit=2&offset=1").body);
  ASSERT_EQ(paged["hits"].size(), 2u);
  EXPECT_EQ(paged["hits"][0]["rank"], 2);
  EXPECT_EQ(Ids(paged["hits"])[0], Ids(found["hits"])[1]);
  const json river = json::parse(Get(s.port, "/search?q=river+bank").body)["hits"];
  ASSERT_EQ(river.size(), 1u);
  EXPECT_EQ(river[0]["id"], "misc/d10");
  EXPECT_EQ(river[0]["domains"], json::array({"glossary", "manual", "notes"}));
  EXPECT_NE(Get(s.port, "/search?q=bank&limit=3&format=xml").body.find("<Results"), std::string::npos);

  const Reply head = Get(s.port, "/", {}, "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.headers.at("content-length"), std::to_string(page.size()));
}

TEST(Serve, BadRequestsGetTheirStatusAndAMessage) {
  Watchdog watchdog(std::chrono::seconds(60), "bad requests");
  Running s(Quiet(), Fixture());
  const std::pair<std::string, unsigned> cases[] = {
      {"/search", 400},
      {"/search?q=", 400},
      {"/search?q=%20%20", 400},
      {"/search?q=" + std::string(2049, 'a'), 400},
      {"/search?q=water&limit=0", 400},
      {"/search?q=water&limit=1001", 400},
      {"/search?q=water&offset=10001", 400},
      {"/search?q=water&any=yes", 400},
      {"/search?q=water&colour=red", 400},
      {"/search?q=%FF%FE", 400},
      {"/search?q=water%2", 400},
      {"/search?q=water&source=nowhere", 400},
      // Nothing names a file: the command's path options are no parameters.
      {"/search?q=water&data=/etc/passwd", 400},
      {"/search?q=water&plugin=/tmp/x.so", 400},
      {"/search?q=water&config=/tmp/list", 400},
      {"/search?q=water&domain=quotes", 400},
      {"/search?q=water&merge=best", 400},
      {"/search?q=water&format=pdf", 400},
      {"/synonyms", 400},
      {"/health?x=1", 400},
      {"/nowhere", 404},
      {"/search/streams?q=water", 404}};
  for (const auto& [target, status] : cases) {
    SCOPED_TRACE(target);
    Reply r = Get(s.port, target);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.headers["content-type"], "application/json");
    EXPECT_FALSE(json::parse(r.body)["error"].get<std::string>().empty());
  }
  const std::string host = "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\n";
  Reply post = Raw(s.port, "POST /search?q=water HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(post.status, 405u);
  EXPECT_EQ(post.headers["allow"], "GET, HEAD");
  EXPECT_EQ(Raw(s.port, "GET /search?q=water HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello").status, 413u);
  EXPECT_EQ(Raw(s.port, "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n").status,
            413u);
  EXPECT_EQ(Raw(s.port, "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(10000, 'x') + "\r\n\r\n").status, 431u);
  EXPECT_EQ(Raw(s.port, "NONSENSE\r\n\r\n").status, 400u);
  // The server still answers after all of that.
  EXPECT_EQ(Get(s.port, "/health").status, 200u);
}

TEST(Serve, HostCheckTokenAndCors) {
  Watchdog watchdog(std::chrono::seconds(60), "host and token");
  {
    ServerOptions o = Quiet();
    o.cors = "http://app.example";
    Running s(o, Fixture());
    const std::string port = std::to_string(s.port);
    EXPECT_EQ(Raw(s.port, "GET /health HTTP/1.1\r\nHost: rebound.example:" + port + "\r\n\r\n").status, 403u);
    EXPECT_EQ(Raw(s.port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n").status, 403u);
    EXPECT_EQ(Raw(s.port, "GET /health HTTP/1.1\r\n\r\n").status, 403u);
    EXPECT_EQ(Raw(s.port, "GET /health HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n").status, 200u);
    EXPECT_EQ(Get(s.port, "/health", {{"Origin", "http://app.example"}}).headers["access-control-allow-origin"],
              "http://app.example");
    EXPECT_EQ(Get(s.port, "/health", {{"Origin", "http://other.example"}}).headers.count("access-control-allow-origin"),
              0u);
  }
  ServerOptions o = Quiet();
  o.token = "a-secret-of-twenty-chars";
  Running s(o, Fixture());
  EXPECT_EQ(Get(s.port, "/health").status, 401u);
  EXPECT_EQ(Get(s.port, "/health", {{"Authorization", "Bearer wrong-secret-of-twenty"}}).status, 401u);
  EXPECT_EQ(Get(s.port, "/health", {{"Authorization", "Bearer a-secret-of-twenty-chars"}}).status, 200u);
  EXPECT_EQ(Get(s.port, "/?token=wrong").status, 401u);
  const Reply signIn = Get(s.port, "/?token=a-secret-of-twenty-chars");
  EXPECT_EQ(signIn.status, 303u);
  EXPECT_EQ(signIn.headers.at("set-cookie"), "tessik_token=a-secret-of-twenty-chars; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(Get(s.port, "/search?q=water&limit=1", {{"Cookie", "a=b; tessik_token=a-secret-of-twenty-chars"}}).status,
            200u);
}

TEST(Serve, StreamSendsBatchesEachSourcesEndAndTheSameBestAsAPlainSearch) {
  Watchdog watchdog(std::chrono::seconds(60), "stream");
  Running s(Quiet(), Fixture());
  for (const char* words : {"bank", "apple", "river", "giraffe"}) {
    SCOPED_TRACE(words);
    const std::string query = std::string("?q=") + words + "&limit=10";
    const json plain = json::parse(Get(s.port, "/search" + query).body);
    Stream stream(s.port, "/search/stream" + query);
    json lastBatch;
    std::set<std::string> ended;
    json done;
    for (auto [name, data] = stream.Next(); !name.empty(); std::tie(name, data) = stream.Next()) {
      const json event = json::parse(data);
      if (name == "batch") lastBatch = event;
      if (name == "source") {
        EXPECT_TRUE(ended.insert(event["domain"]).second) << "ended twice: " << data;
      }
      if (name == "done") done = event;
    }
    EXPECT_NE(stream.StatusLine().find("200"), std::string::npos);
    EXPECT_EQ(ended, (std::set<std::string>{"glossary", "manual", "notes"}));
    ASSERT_TRUE(done.is_object());
    EXPECT_EQ(done["partial"], false);
    EXPECT_EQ(done["hits"], plain["hits"].size());
    if (!plain["hits"].empty()) {
      EXPECT_EQ(Ids(lastBatch["hits"]), Ids(plain["hits"]));
    }
  }
}

// The abort log the stall plugin appends to (TESSIK_STALL_LOG).
struct AbortLog {
  AbortLog() : path((std::filesystem::temp_directory_path() / ("tessik-stall-" + ProcessTag() + ".log")).string()) {
    std::remove(path.c_str());
    SetEnvironment("TESSIK_STALL_LOG", path);
  }
  ~AbortLog() {
    ClearEnvironment("TESSIK_STALL_LOG");
    std::remove(path.c_str());
  }
  size_t Count() const {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line == "abort";
    return n;
  }
  std::string path;
};

TEST(Serve, AClientThatGoesAwayAbortsItsSearch) {
  Watchdog watchdog(std::chrono::seconds(60), "abort on disconnect");
  AbortLog log;
  Running s(Quiet(), Stalling());
  for (int round = 0; round < 3; ++round) {
    Stream stream(s.port, "/search/stream?q=anything");
    EXPECT_EQ(stream.Next().first, "batch");
    const size_t before = log.Count();
    const auto gone = std::chrono::steady_clock::now();
    stream.Close();
    while (log.Count() == before) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::printf("abort %.1f ms after the client went away\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gone).count());
  }
  // The sessions came back: a plain search still runs (and times out).
  EXPECT_EQ(Get(s.port, "/health").status, 200u);
}

TEST(Serve, ATimeoutAnswersWithWhatHadArrived) {
  Watchdog watchdog(std::chrono::seconds(60), "timeout");
  ServerOptions o = Quiet();
  o.timeout = std::chrono::milliseconds(300);
  Running s(o, Stalling());
  const Reply r = Get(s.port, "/search?q=anything");
  ASSERT_EQ(r.status, 200u);
  const json answer = json::parse(r.body);
  EXPECT_EQ(answer["partial"], true);
  EXPECT_EQ(answer["timed_out"], json::array({"StallPlugin"}));
  ASSERT_EQ(answer["hits"].size(), 1u);
  EXPECT_EQ(answer["hits"][0]["id"], "stall/1");
  // A stream ends the same way.
  Stream stream(s.port, "/search/stream?q=anything");
  json done;
  for (auto [name, data] = stream.Next(); !name.empty(); std::tie(name, data) = stream.Next()) {
    if (name == "done") done = json::parse(data);
  }
  EXPECT_EQ(done["partial"], true);
}

TEST(Serve, SixteenClientsGetEveryHitExactlyOnce) {
  Watchdog watchdog(std::chrono::seconds(120), "concurrent clients");
  Running s(Quiet(), Fixture());
  const std::vector<std::string> queries = {"/search?q=bank&limit=20", "/search?q=apple", "/search?q=river+bank",
                                            "/search?q=car+bank+cafe&any=1&limit=50", "/search?q=giraffe"};
  std::vector<std::vector<std::string>> expected;
  for (const std::string& q : queries) expected.push_back(Ids(json::parse(Get(s.port, q).body)["hits"]));
  std::atomic<int> wrong{0}, answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 16; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < 50; ++i) {
        const size_t which = static_cast<size_t>(c + i) % queries.size();
        const Reply r = Get(s.port, queries[which]);
        if (r.status != 200) {
          ++wrong;
          continue;
        }
        ++answered;
        const std::vector<std::string> ids = Ids(json::parse(r.body)["hits"]);
        if (ids != expected[which] || std::set<std::string>(ids.begin(), ids.end()).size() != ids.size()) {
          if (wrong++ == 0) ADD_FAILURE() << queries[which] << " answered " << r.body;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(answered, 16 * 50);
}

TEST(Serve, StreamsNeverTakeTheLastWorkerAndAFullQueueGets503) {
  Watchdog watchdog(std::chrono::seconds(60), "streams and the queue");
  ServerOptions o = Quiet();
  o.maxSearches = 4;
  o.timeout = std::chrono::seconds(30);
  Catalogue c = Fixture();
  c.plugins.push_back(TESSIK_STALL_PLUGIN);
  Running s(o, c);
  // 64 clients hold streams open over the plugin that waits for its abort:
  // three run, 32 wait, the rest are refused.
  // One after another, each admitted (its header came) before the next.
  std::vector<std::unique_ptr<Stream>> streams;
  size_t refused = 0;
  for (int i = 0; i < 64; ++i) {
    streams.push_back(std::make_unique<Stream>(s.port, "/search/stream?q=anything&source=StallPlugin"));
    refused += streams.back()->StatusLine().find(" 503 ") != std::string::npos;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(streams[i]->Next().first, "batch") << i;
  const Reply plain = Get(s.port, "/search?q=bank+apple+river+car&any=1&source=glossary&limit=5");
  EXPECT_EQ(plain.status, 200u);
  // Answered whole by the kept worker, not cut short by the timeout.
  EXPECT_EQ(json::parse(plain.body)["partial"], false);
  EXPECT_EQ(json::parse(plain.body)["hits"].size(), 5u);
  EXPECT_EQ(refused, 64u - 3 - 32);
  streams.clear();
}

TEST(Serve, StoppingAnswersTheRunningSearchesWithWhatArrived) {
  Watchdog watchdog(std::chrono::seconds(60), "stop");
  auto s = std::make_unique<Running>(Quiet(), Stalling());
  Reply plain;
  std::thread client([&] { plain = Get(s->port, "/search?q=anything"); });
  Stream stream(s->port, "/search/stream?q=anything");
  EXPECT_EQ(stream.Next().first, "batch");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto begun = std::chrono::steady_clock::now();
  s->Stop();
  client.join();
  std::printf("stopped in %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
  EXPECT_TRUE(s->clean);
  ASSERT_EQ(plain.status, 200u);
  EXPECT_EQ(json::parse(plain.body)["partial"], true);
  json done;
  for (auto [name, data] = stream.Next(); !name.empty(); std::tie(name, data) = stream.Next()) {
    if (name == "done") done = json::parse(data);
  }
  EXPECT_EQ(done["partial"], true);
}

}  // namespace
