/*
 * Exercises the replacement functions on real files in a scratch directory that each test gets
 * afresh. The tests follow the order a caller needs: create a temporary beside the target, write
 * and close it, then rename it over the target or remove it. Counting directory entries shows that
 * no stray file remains, and comparing identities shows which file a name now stands for.
 */
#include "platform/replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/test_support.h"

namespace splyx::platform {
namespace {

class ReplacementTest : public ::testing::Test {
 protected:
  std::string make_file(const std::string& name, const std::string& text) {
    return scratch_.write(name, text);
  }
  static std::string contents_of(const std::string& path) { return testing::contents_of(path); }
  std::ptrdiff_t entries() const {
    return std::distance(std::filesystem::directory_iterator(scratch_.path()), {});
  }

  testing::scoped_temp_directory scratch_;
  // Bound to a member of scratch_, so it must stay declared after it.
  const std::filesystem::path& directory_ = scratch_.path();
};

TEST_F(ReplacementTest, TemporaryFilesBesideOneNameAreNewAndDistinct) {
  std::string beside = make_file("out.txt", "old\n");
  auto first = create_temporary_beside(beside);
  auto second = create_temporary_beside(beside);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->name, second->name);
  for (const auto* made : {&*first, &*second}) {
    EXPECT_EQ(std::filesystem::path(made->name).parent_path(), directory_);
    EXPECT_EQ(identity_of(made->name), made->opened.identity());
  }
  EXPECT_EQ(contents_of(beside), "old\n");
  // The target and the two temporaries.
  EXPECT_EQ(entries(), 3);
}

TEST_F(ReplacementTest, ReplacingPutsTheNewFileInPlaceOfTheOld) {
  std::string target = make_file("out.txt", "old, and longer\n");
  auto made = create_temporary_beside(target);
  ASSERT_TRUE(made);
  // Taken before the rename, which moves the file itself: the target must then have this identity,
  // where copied contents would leave another.
  auto identity = made->opened.identity();
  ASSERT_EQ(made->opened.write_all("new\n"), 0);
  // Windows refuses to rename a file while this descriptor holds it open.
  ASSERT_EQ(made->opened.close(), 0);
  EXPECT_EQ(replace_file(made->name, target), 0);
  EXPECT_EQ(contents_of(target), "new\n");
  EXPECT_EQ(identity_of(target), identity);
  EXPECT_EQ(entries(), 1);
}

TEST_F(ReplacementTest, RemovingATemporaryFileLeavesTheOther) {
  std::string target = make_file("out.txt", "old\n");
  auto made = create_temporary_beside(target);
  ASSERT_TRUE(made);
  made->opened.close();
  EXPECT_EQ(remove_file(made->name), 0);
  EXPECT_EQ(contents_of(target), "old\n");
  EXPECT_EQ(entries(), 1);
  EXPECT_NE(remove_file(made->name), 0);
}

TEST_F(ReplacementTest, OnlyAnExistingRegularFileIsReplaceable) {
  std::string regular = make_file("out.txt", "old\n");
  auto found = find_replaceable_file(regular);
  ASSERT_TRUE(found);
  // Identities are compared because the resolved name may be spelled differently.
  EXPECT_EQ(identity_of(found->name), identity_of(regular));
  EXPECT_FALSE(find_replaceable_file((directory_ / "missing.txt").string()));
  EXPECT_FALSE(find_replaceable_file(directory_.string()));
#ifdef _WIN32
  EXPECT_FALSE(find_replaceable_file("NUL"));
#else
  // A device can pass the write check, so its kind must rule it out.
  EXPECT_FALSE(find_replaceable_file("/dev/null"));
#endif
  EXPECT_FALSE(identity_of(directory_.string()));
}

#ifndef _WIN32
TEST_F(ReplacementTest, AReplacementGetsThePermissionBitsOfItsFileWhateverTheMask) {
  std::string target = make_file("out.txt", "old\n");
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  auto found = find_replaceable_file(target);
  ASSERT_TRUE(found);
  // Under this mask a mode passed at creation could give at most 0600, losing the 0004 bit of
  // 0604; only a later chmod restores it. The mask belongs to the whole process, so it is put back
  // before an assertion can leave the test.
  mode_t mask = ::umask(077);
  auto made = create_temporary_beside(found->name, &*found);
  ::umask(mask);
  ASSERT_TRUE(made);
  struct stat record;
  ASSERT_EQ(::stat(made->name.c_str(), &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0604u);
}
#endif

}  // namespace
}  // namespace splyx::platform
