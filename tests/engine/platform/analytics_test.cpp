/*
 * Tests how analytics events travel: a call writes a row to the store's outbox, and a sink gets
 * the rows only once Initialize has run. The fixture opens a store in a temporary folder and
 * builds Analytics on it with a fixed clock, so time stamps can be compared as plain text.
 * RecordingSink stands at the far end and notes what it was sent, while Outbox reads the rows
 * back, so a test can compare what was kept with what was delivered. A last test covers Social,
 * which is checked through its getters and the captured log.
 */
#include "engine/platform/analytics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/social.h"
#include "tests/engine/platform/temp_dir.h"

namespace wyrm {
namespace {

using test::TempDir;

// Writes into a vector owned by the test, because Analytics takes ownership of the sink itself.
// The vector must outlive the calls that send. acceptLimit counts down even on a refusal: with 2,
// two rows pass and later calls return false until the test raises it.
struct RecordingSink : AnalyticsSink {
  std::vector<std::string>* names;
  int acceptLimit = 1000;
  explicit RecordingSink(std::vector<std::string>* n) : names(n) {}
  bool Send(const OutboxRow& e) override {
    if (acceptLimit-- <= 0) return false;
    names->push_back(e.kind + ":" + e.name);
    return true;
  }
};

class AnalyticsTest : public testing::Test {
 protected:
  AnalyticsTest() {
    _log.SetEcho(false);
    _log.SetCapture(true);
    StoreOptions o;
    o.dataDir = _dir.path();
    auto s = Store::Open(o, _log);
    EXPECT_TRUE(s) << s.error();
    _store = std::move(*s);
    _analytics = std::make_unique<Analytics>(*_store, _log, [] { return std::string("2024-01-02T03:04:05.000Z"); });
  }
  // With unsent true, only rows not yet delivered come back; otherwise delivered rows are included
  // too.
  std::vector<OutboxRow> Outbox(bool unsent = false) { return *_store->ReadOutbox(unsent); }

  TempDir _dir;
  Log _log;
  std::unique_ptr<Store> _store;
  std::unique_ptr<Analytics> _analytics;
};

TEST_F(AnalyticsTest, ProgressionEventsGoToTheOutboxAndTheLogAtOnce) {
  ASSERT_TRUE(_analytics->Initialize());
  ASSERT_TRUE(_analytics->Progression(ProgressionStatus::Start, "Level 0"));
  ASSERT_TRUE(_analytics->Progression(ProgressionStatus::Complete, "Level 0"));
  ASSERT_TRUE(_analytics->Progression(ProgressionStatus::Fail, "Level 1", "", -1));

  auto rows = Outbox();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].kind, "initialize");
  struct Expect {
    const char* status;
    const char* name;
  } expect[] = {{"start", "Level 0"}, {"complete", "Level 0"}, {"fail", "Level 1"}};
  for (size_t i = 0; i < 3; ++i) {
    const OutboxRow& r = rows[i + 1];
    EXPECT_EQ(r.kind, "progression");
    EXPECT_EQ(r.name, expect[i].name);
    EXPECT_EQ(r.time, "2024-01-02T03:04:05.000Z");
    EXPECT_FALSE(r.sent);
    auto p = nlohmann::json::parse(r.payload);
    EXPECT_EQ(p["status"], expect[i].status);
    EXPECT_EQ(p["name"], expect[i].name);
    EXPECT_EQ(p["name2"], "");
    // The first two calls pass neither a second name nor a value, so this also pins the defaults:
    // an empty name2 and -1.
    EXPECT_EQ(p["value"], -1);
  }
  EXPECT_EQ(_log.CountCaptured("analytics: progression Level 0"), 2);
}

TEST_F(AnalyticsTest, EventsBeforeInitializeAreKeptAndDeliveredInOrderAfterIt) {
  std::vector<std::string> sent;
  _analytics->SetSink(std::make_unique<RecordingSink>(&sent));
  ASSERT_TRUE(_analytics->Progression(ProgressionStatus::Start, "Level 3"));
  EXPECT_EQ(Outbox().size(), 1u) << "durable before initialisation";
  EXPECT_TRUE(sent.empty()) << "nothing leaves before initialisation";

  ASSERT_TRUE(_analytics->Initialize());
  ASSERT_TRUE(_analytics->Initialize());  // idempotent
  // The row written before initialisation goes out first, and the repeated Initialize adds no
  // second row.
  EXPECT_EQ(sent, (std::vector<std::string>{"progression:Level 3", "initialize:"}));
  EXPECT_TRUE(Outbox(true).empty());
  // Delivery marks rows as sent but does not remove them.
  EXPECT_EQ(Outbox().size(), 2u);
}

TEST_F(AnalyticsTest, ASinkThatRefusesKeepsTheRestUnsentAndInOrder) {
  std::vector<std::string> sent;
  auto sink = std::make_unique<RecordingSink>(&sent);
  sink->acceptLimit = 2;
  RecordingSink* raw = sink.get();
  _analytics->SetSink(std::move(sink));
  ASSERT_TRUE(_analytics->Initialize());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(_analytics->Progression(ProgressionStatus::Start, fmt::format("Level {}", i)));
  EXPECT_EQ(sent.size(), 2u);
  // Four rows exist, the initialize row and three levels. The sink took two, so Level 1 and Level
  // 2 wait for the Flush.
  EXPECT_EQ(Outbox(true).size(), 2u);
  raw->acceptLimit = 100;
  ASSERT_TRUE(_analytics->Flush());
  EXPECT_EQ(sent, (std::vector<std::string>{"initialize:", "progression:Level 0", "progression:Level 1",
                                            "progression:Level 2"}));
}

TEST_F(AnalyticsTest, NamesThatAreNotUtf8AreStoredWithoutThrowing) {
  ASSERT_TRUE(_analytics->Progression(ProgressionStatus::Start, "Level \xff\xfe"));
  auto rows = Outbox();
  ASSERT_EQ(rows.size(), 1u);
  // The name column keeps the raw bytes, while the payload must still parse as JSON.
  EXPECT_EQ(rows[0].name, "Level \xff\xfe");
  EXPECT_TRUE(nlohmann::json::accept(rows[0].payload));
}

TEST(Social, InitIsRecordedOnceAndLaterCallsChangeNothing) {
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  Social social(log);
  EXPECT_FALSE(social.initialized());
  social.Init("app-123");
  social.Init("app-123");
  social.Init("other");
  EXPECT_TRUE(social.initialized());
  EXPECT_EQ(social.appId(), "app-123");
  EXPECT_EQ(social.locale(), "en_US");
  EXPECT_EQ(log.CountCaptured("social: initialised with app id 'app-123' (locale en_US)"), 1);
  // Only the different id is reported as ignored, and the first id stays.
  EXPECT_EQ(log.CountCaptured("ignoring 'other'"), 1);
}

}  // namespace
}  // namespace wyrm
