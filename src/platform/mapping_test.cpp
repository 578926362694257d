#include "platform/mapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/named_output.h"
#include "support/test_support.h"

namespace splyx::platform {
namespace {

using testing::numbered_text;

class MappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    directory_ = std::filesystem::temp_directory_path() / ("splyx_mapping_test_" + test_name);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string make_file(const std::string& name, const std::string& text) {
    std::string path = (directory_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path directory_;
};

// Each test is skipped where the platform makes no views at all (has_mapped_views), and only
// there: where it makes them, a view refused fails the test.
TEST_F(MappingTest, AViewShowsTheBytesFromItsOffset) {
  if (!has_mapped_views) GTEST_SKIP() << "no mapped views on this platform";
  const std::string text = numbered_text(100000);
  std::string path = make_file("in.txt", text);
  auto input = file::open_for_reading(path);
  ASSERT_TRUE(input);
  ASSERT_TRUE(mapped_view::map(*input, 0, 10));
  // Offsets on and off a page boundary, and a view to the last byte. Where views are made at
  // all, each of them must be: the reader asks for views at any offset, and a refused one
  // costs it a read of every block instead.
  for (std::int64_t offset : {0, 1, 4096, 12345, 99999}) {
    SCOPED_TRACE(offset);
    std::size_t size = std::min<std::size_t>(30000, text.size() - offset);
    auto view = mapped_view::map(*input, offset, size);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->bytes(), std::string_view(text).substr(offset, size));
    EXPECT_FALSE(view->faulted());
    // One watched view at a time.
    EXPECT_FALSE(mapped_view::map(*input, 0, 10));
  }
  EXPECT_TRUE(mapped_view::map(*input, 0, 10));
}

TEST_F(MappingTest, AFileThatShrinksUnderAViewReadsAsZerosAndSaysSo) {
  if (!has_mapped_views) GTEST_SKIP() << "no mapped views on this platform";
  const std::size_t size = 5 * 4096 + 100;
  const std::string text = numbered_text(size);
  std::string path = make_file("in.txt", text);
  auto input = file::open_for_reading(path);
  ASSERT_TRUE(input);
  auto view = mapped_view::map(*input, 0, size);
  ASSERT_TRUE(view);
  std::filesystem::resize_file(path, 4096);
  // Past the new end the system would end the process for the read; the view goes on.
  std::string seen(view->bytes());
  EXPECT_TRUE(view->faulted());
  EXPECT_EQ(seen.substr(0, 4096), text.substr(0, 4096));
  EXPECT_EQ(seen.substr(4096), std::string(size - 4096, '\0'));
}

TEST_F(MappingTest, AViewLeftToTheSystemMakesRoomForTheNextWhichStaysWatched) {
  if (!has_mapped_views) GTEST_SKIP() << "no mapped views on this platform";
  const std::size_t size = 4 * 4096;
  const std::string text = numbered_text(2 * size);
  std::string path = make_file("in.txt", text);
  auto input = file::open_for_reading(path);
  ASSERT_TRUE(input);
  auto first = mapped_view::map(*input, 0, size);
  ASSERT_TRUE(first);
  first->leave_to_system();
  auto second = mapped_view::map(*input, size, size);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bytes(), std::string_view(text).substr(size));
  // The first going away must not stop the second from being watched: a read of it past the
  // new end still turns into zeros.
  first.reset();
  EXPECT_FALSE(mapped_view::map(*input, 0, 10));
  std::filesystem::resize_file(path, size + 4096);
  std::string seen(second->bytes());
  EXPECT_TRUE(second->faulted());
  EXPECT_EQ(seen.substr(0, 4096), text.substr(size, 4096));
  EXPECT_EQ(seen.substr(4096), std::string(size - 4096, '\0'));
}

TEST_F(MappingTest, WritingBytesThatTheFileNoLongerHoldsFailsAsTheSource) {
  if (!has_mapped_views) GTEST_SKIP() << "no mapped views on this platform";
  const std::size_t size = 8 * 4096;
  std::string path = make_file("in.txt", numbered_text(size));
  auto input = file::open_for_reading(path);
  ASSERT_TRUE(input);
  auto opened = open_destination((directory_ / "out.txt").string(), false);
  ASSERT_TRUE(opened);
  file* output = &opened->opened;
  auto view = mapped_view::map(*input, 0, size);
  ASSERT_TRUE(view);
  std::filesystem::resize_file(path, 0);
  // The system reads the view itself: no fault reaches this process, the write fails.
  int error = output->write_all(view->bytes());
  EXPECT_NE(error, 0);
  EXPECT_TRUE(is_unreadable_source(error));
}

TEST_F(MappingTest, ACopiedViewPutsItsBytesWhereTheDestinationStandsWhateverItsMode) {
  if (!has_mapped_views) GTEST_SKIP() << "no mapped views on this platform";
  const std::string text = numbered_text(40000);
  std::string path = make_file("in.txt", text);
  auto input = file::open_for_reading(path);
  ASSERT_TRUE(input);
  ASSERT_TRUE(mapped_view::map(*input, 0, 10));
  // Opened to be appended to, the destination takes no copy from the system: the bytes are
  // written from the view instead, and must be the same.
  for (bool append : {false, true}) {
    std::string out = (directory_ / (append ? "appended.txt" : "out.txt")).string();
    auto opened = open_destination(out, append);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->opened.write_all("before "), 0);
    // An offset off a page boundary, and fewer bytes than the view shows.
    auto view = mapped_view::map(*input, 5000, 30000);
    ASSERT_TRUE(view);
    view->leave_to_system();
    EXPECT_EQ(view->copy_to(opened->opened, 20000), 0);
    ASSERT_EQ(opened->opened.write_all(" after"), 0);
    EXPECT_EQ(splyx::testing::contents_of(out), "before " + text.substr(5000, 20000) + " after")
        << (append ? "appended" : "copied");
  }
}

TEST_F(MappingTest, CopyingBytesThatTheFileNoLongerHoldsFailsAsTheSource) {
  if (!has_mapped_views) GTEST_SKIP() << "no mapped views on this platform";
  const std::size_t size = 8 * 4096;
  std::string path = make_file("in.txt", numbered_text(size));
  auto input = file::open_for_reading(path);
  ASSERT_TRUE(input);
  auto opened = open_destination((directory_ / "out.txt").string(), false);
  ASSERT_TRUE(opened);
  auto view = mapped_view::map(*input, 0, size);
  ASSERT_TRUE(view);
  view->leave_to_system();
  // Cut short in the middle of the view: part may be copied, the rest is missing.
  std::filesystem::resize_file(path, size / 2);
  int error = view->copy_to(opened->opened, size);
  EXPECT_NE(error, 0);
  EXPECT_TRUE(is_unreadable_source(error));
}

}  // namespace
}  // namespace splyx::platform
