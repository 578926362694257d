#include "platform/copier.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/destination.h"
#include "support/test_support.h"

#ifdef __linux__
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace splyx::platform {
namespace {

using testing::numbered_text;

// A view of `size` bytes of `input` from `offset`, left to the system, as the output leaves
// the views it hands to a copier.
mapped_view left_view(const file& input, std::int64_t offset, std::size_t size) {
  auto view = mapped_view::map(input, offset, size);
  EXPECT_TRUE(view);
  view->leave_to_system();
  return std::move(*view);
}

// Whether this process has no child left, not even one that ended and was not waited for.
bool no_child_left() {
#ifdef __linux__
  return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
#else
  return true;
#endif
}

// Ends this process after `seconds`, where the system has alarms: a test that would wait for
// ever fails instead.
void give_up_after(unsigned seconds) {
#ifdef __linux__
  ::alarm(seconds);
#else
  static_cast<void>(seconds);
#endif
}

class CopierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_file_copier) GTEST_SKIP() << "no copiers on this platform";
    ASSERT_TRUE(no_child_left());
  }

  testing::scoped_temp_directory directory_;
};

TEST_F(CopierTest, CopiesGoInTheOrderAskedBehindWhatTheDestinationHeld) {
  const std::string text = numbered_text(300000);
  auto input = file::open_for_reading(directory_.write("in.txt", text));
  ASSERT_TRUE(input);
  // Opened to be appended to, the destination takes no copy from the system: the copier
  // writes from a view of its own, with the same bytes.
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? "appended" : "copied");
    std::string out = directory_.path_of(append ? "appended.txt" : "out.txt");
    auto opened = open_destination(out, append);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->opened.write_all("before "), 0);
    {
      auto copier = file_copier::start(4096);
      ASSERT_TRUE(copier);
      // Stretches off page boundaries and out of the file's order, each view unmapped as
      // soon as it is asked for, more of them waiting than are taken, and between them bytes
      // written from the memory the two share.
      const std::pair<std::int64_t, std::size_t> stretches[] = {
          {5000, 100000}, {0, 1}, {299990, 10}, {4096, 70000}, {123457, 54321}};
      char* shared = copier->shared_memory();
      ASSERT_NE(shared, nullptr);
      std::string expected = "before ";
      for (std::size_t index = 0; index < std::size(stretches); ++index) {
        auto [offset, size] = stretches[index];
        ASSERT_EQ(copier->post(left_view(*input, offset, size + 7), size, opened->opened), 0);
        expected += text.substr(static_cast<std::size_t>(offset), size);
        std::string mark = "<" + std::to_string(index) + ">";
        char* at = shared + 4096 - (index + 1) * 8;
        mark.copy(at, mark.size());
        ASSERT_EQ(copier->post_write({at, mark.size()}, opened->opened), 0);
        expected += mark;
      }
      EXPECT_EQ(copier->pending(), 2 * std::size(stretches));
      // Only bytes in that memory.
      EXPECT_EQ(copier->post_write(text, opened->opened), EINVAL);
      EXPECT_EQ(copier->post_write({shared + 4000, 200}, opened->opened), EINVAL);
      while (copier->pending() > 0) {
        EXPECT_EQ(copier->take_result(), 0);
      }
      ASSERT_EQ(opened->opened.write_all(" after"), 0);
      EXPECT_EQ(testing::contents_of(out), expected + " after");
    }
    // Ended with its owner, and waited for.
    EXPECT_TRUE(no_child_left());
  }
}

TEST_F(CopierTest, AFailedCopyIsToldAndNothingAskedAfterItIsCopied) {
  const std::size_t size = 8 * 4096;
  const std::string text = numbered_text(size);
  std::string shrinking = directory_.write("shrinking.txt", text);
  auto shrunk = file::open_for_reading(shrinking);
  auto whole = file::open_for_reading(directory_.write("whole.txt", text));
  ASSERT_TRUE(shrunk && whole);
  struct failing_case {
    const char* what;
    std::string destination;
    bool shrink;
    int error;
  };
  // A file cut short before its copy, and a destination that takes nothing.
  const failing_case cases[] = {
      {"shrunk", directory_.path_of("out.txt"), true, 0},
      {"full", "/dev/full", false, ENOSPC},
  };
  for (const failing_case& test : cases) {
    SCOPED_TRACE(test.what);
    auto opened = open_destination(test.destination, false);
    if (!opened) continue;
    {
      auto copier = file_copier::start();
      ASSERT_TRUE(copier);
      const file& failing = test.shrink ? *shrunk : *whole;
      mapped_view first = left_view(failing, 0, size);
      if (test.shrink) std::filesystem::resize_file(shrinking, 0);
      ASSERT_EQ(copier->post(first, size, opened->opened), 0);
      ASSERT_EQ(copier->post(left_view(*whole, 0, size), size, opened->opened), 0);
      int error = copier->take_result();
      if (test.shrink) {
        EXPECT_TRUE(is_unreadable_source(error)) << error;
      } else {
        EXPECT_EQ(error, test.error);
      }
      EXPECT_EQ(copier->take_result(), ECANCELED);
    }
    // A write from the memory the two share fails as a copy does.
    if (!test.shrink) {
      auto copier = file_copier::start(4096);
      ASSERT_TRUE(copier);
      std::string_view written(copier->shared_memory(), 4096);
      ASSERT_EQ(copier->post_write(written, opened->opened), 0);
      ASSERT_EQ(copier->post_write(written, opened->opened), 0);
      EXPECT_EQ(copier->take_result(), test.error);
      EXPECT_EQ(copier->take_result(), ECANCELED);
    }
    EXPECT_TRUE(no_child_left());
    if (test.shrink) {
      EXPECT_EQ(testing::contents_of(test.destination), "");
    }
  }
}

TEST_F(CopierTest, ACopierEndsWhileOneStartedAfterItLives) {
  // The second is forked while the first runs, with everything the program has open then.
  // Ended first, the first must still end, and nothing it was asked for be lost; run in a
  // process of its own that an alarm ends, should it wait for ever.
  std::string out = directory_.path_of("out.txt");
  EXPECT_EXIT(
      {
        give_up_after(20);
        auto opened = open_destination(out, false);
        auto first = file_copier::start(4096);
        auto second = file_copier::start(4096);
        if (!opened || !first || !second) std::_Exit(2);
        std::memcpy(first->shared_memory(), "first", 5);
        if (first->post_write({first->shared_memory(), 5}, opened->opened) != 0) std::_Exit(3);
        first.reset();
        std::memcpy(second->shared_memory(), " second", 7);
        if (second->post_write({second->shared_memory(), 7}, opened->opened) != 0 ||
            second->take_result() != 0) {
          std::_Exit(4);
        }
        second.reset();
        std::_Exit(testing::contents_of(out) == "first second" ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace splyx::platform
