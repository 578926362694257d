#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace splyx::platform {
namespace {

// A file is its identity under every name it has, and no other file is, not even one whose
// number on its device is the same (as the same number on another volume would be).
TEST(FileIdentityTest, AFileIsItsIdentityUnderEveryNameAndNoOtherFileIs) {
  testing::scoped_temp_directory directory;
  std::string first = directory.write("first.txt", "same");
  std::string second = directory.path_of("second.txt");
  std::filesystem::create_hard_link(first, second);
  std::string other = directory.write("other.txt", "same");

  auto by_first = file::open_for_reading(first);
  auto by_second = file::open_for_reading(second);
  auto other_file = file::open_for_reading(other);
  ASSERT_TRUE(by_first && by_second && other_file);
  auto identity = by_first->identity();
  ASSERT_TRUE(identity);

  EXPECT_TRUE(by_first->is(*identity));
  EXPECT_TRUE(by_second->is(*identity));
  EXPECT_EQ(by_second->identity(), identity);
  EXPECT_FALSE(other_file->is(*identity));
  EXPECT_NE(other_file->identity(), identity);
  EXPECT_FALSE(by_second->is(file_identity{identity->device + 1, identity->inode}));
  EXPECT_FALSE(by_second->is(file_identity{identity->device, identity->inode + 1}));
  // Asked in the other order, the file's parts were asked for one at a time: the answer is
  // the same.
  auto fresh = file::open_for_reading(second);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->is(file_identity{identity->device + 1, identity->inode}));
  EXPECT_EQ(fresh->identity(), identity);
}

}  // namespace
}  // namespace splyx::platform
