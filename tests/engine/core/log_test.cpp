#include "engine/core/log.h"

#include <gtest/gtest.h>

#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

// A warning met every frame (a soldier shooting at a dragon that is not
// there) is written once and, after that, costs the heap nothing.
TEST(Log, OnceWritesTheFirstTimeAndRepeatsWithoutAllocating) {
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  const std::string_view key = "arrow:no-dragon-to-shoot-at";
  log.Once(LogLevel::Warning, key, "no dragon; the arrow stays");
  log.Once(LogLevel::Warning, "another:key-longer-than-inline", "a second warning");
  EXPECT_EQ(test::CountAllocations([&] {
              for (int i = 0; i < 10; ++i) log.Once(LogLevel::Warning, key, "no dragon; the arrow stays");
            }),
            0u);
  EXPECT_EQ(log.CountCaptured("no dragon"), 1);
  EXPECT_EQ(log.CountCaptured("a second warning"), 1);
}

}  // namespace
}  // namespace wyrm
