#include "engine/core/read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wyrm {
namespace {

TEST(ReadFile, GivesTheWholeFileOrWhyNot) {
  const auto dir = std::filesystem::temp_directory_path() / ("wyrm-read-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder");
  const std::string bytes("one\0two", 7);
  std::ofstream(dir / "a.bin", std::ios::binary) << bytes;
  std::ofstream(dir / "empty.bin", std::ios::binary);
  auto a = ReadFile(dir / "a.bin");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a.value(), bytes);
  auto empty = ReadFile(dir / "empty.bin");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty.value(), "");
  struct Case {
    const char* name;
    const char* why;
  };
  // A folder opens as a stream whose end is at a huge offset: refused, not
  // read into a string of that size.
  for (const Case& c : {Case{"folder", "is not a regular file"}, Case{"missing.bin", "cannot be opened"}}) {
    auto r = ReadFile(dir / c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.why) << c.name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wyrm
