#include "engine/core/replace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wyrm {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ReplaceFile, WritesWholeOrLeavesTheOldFileAndNoPart) {
  const auto dir = std::filesystem::temp_directory_path() / ("wyrm-replace-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const auto file = dir / "sub" / "a.bin";
  // The folder is made; bytes with a zero in them arrive whole.
  const std::string bytes("one\0two", 7);
  ASSERT_TRUE(ReplaceFile(file, bytes));
  EXPECT_EQ(Read(file), bytes);
  ASSERT_TRUE(ReplaceFile(file, "three"));
  EXPECT_EQ(Read(file), "three");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
  // A file where its folder should be: an error naming it, nothing written.
  const auto blocked = dir / "sub" / "a.bin" / "b.bin";
  Status s = ReplaceFile(blocked, "x");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("a.bin"), std::string::npos) << s.error();
  EXPECT_EQ(Read(file), "three");
  // A folder in the file's place: the rename fails, the part is taken away.
  std::filesystem::create_directories(dir / "c.bin");
  s = ReplaceFile(dir / "c.bin", "x");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("c.bin"), std::string::npos) << s.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "c.bin.part"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wyrm
