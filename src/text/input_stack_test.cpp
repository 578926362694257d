#include "text/input_stack.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "base/run_failure.h"
#include "platform/named_output.h"
#include "support/fake_disk.h"
#include "support/test_support.h"

namespace splyx {
namespace {

constexpr std::size_t alignment = platform::view_alignment;
constexpr std::size_t smallest = 32 * 1024;

class InputStackTest : public ::testing::Test {
 protected:
  output_sink output_;
  opened_file_list record_;
  input_stack stack_{output_, record_};
  testing::scoped_temp_directory directory_;
};

TEST_F(InputStackTest, ViewsEndOnTheAlignmentWhereTheFileGoesOn) {
  if (!platform::has_mapped_views) GTEST_SKIP() << "no mapped views on this platform";
  const std::size_t file_size = 3 * alignment + alignment / 2 + 123;
  std::string path = directory_.write("in.txt", std::string(file_size, 'p'));
  auto probe = platform::file::open_for_reading(path);
  ASSERT_TRUE(probe);
  // Where views are made, this one must be.
  ASSERT_TRUE(platform::mapped_view::map(*probe, 0, 1));
  ASSERT_EQ(stack_.open(path), 0);
  input_stack& source = stack_;
  // Each step passes over part of the last view, as the reader does before a keyword, and
  // names where the next view must end.
  struct step {
    std::size_t passed;
    std::size_t end;
  };
  const step steps[] = {
      // A view from an aligned place: the whole size asked for.
      {0, alignment},
      // From a place off the alignment: up to the next multiple only.
      {100000, alignment},
      // Too little before the next multiple: on to the one after it.
      {alignment - 100000 - smallest / 2, 2 * alignment},
      // Just enough before it.
      {alignment - smallest / 2, 2 * alignment},
      {smallest, 3 * alignment},
      // The end of the file, which is not aligned, ends the last view.
      {alignment, file_size},
  };
  std::size_t offset = 0;
  for (const step& s : steps) {
    source.skip_viewed(s.passed);
    offset += s.passed;
    SCOPED_TRACE(offset);
    // Every step is given a view: one refused at an offset off the alignment would leave
    // the reader to read the rest of the file in blocks.
    auto view = source.map_ahead(alignment, smallest);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->bytes().size(), s.end - offset);
  }
}

std::string read_some(input_stack& stack, std::size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(stack.read(bytes.data(), size));
  return bytes;
}

TEST_F(InputStackTest, AnIncluderIsReadOnWhereItStoodOnceTheInclusionEnds) {
  std::string outer = directory_.write("outer.txt", "0123456789");
  std::string inner = directory_.write("inner.txt", "inner");
  ASSERT_EQ(stack_.open(outer, input_origin::command_line), 0);
  EXPECT_EQ(read_some(stack_, 4), "0123");
  try {
    input_stack::inclusion aside = stack_.step_aside();
    // A second inclusion from the same text finds the includer aside already.
    input_stack::inclusion again = stack_.step_aside();
    ASSERT_EQ(stack_.open(inner), 0);
    EXPECT_EQ(stack_.depth(), 2u);
    EXPECT_EQ(read_some(stack_, 3), "inn");
    throw run_failure("in the included file\n");
  } catch (const run_failure&) {
  }
  // The failure closed the included file on its way out.
  EXPECT_EQ(stack_.depth(), 1u);
  EXPECT_EQ(read_some(stack_, 100), "456789");
  EXPECT_EQ(read_some(stack_, 100), "");
  EXPECT_TRUE(stack_.finished());
}

TEST_F(InputStackTest, AnIncluderThatChangedMeanwhileEndsTheRun) {
  std::string outer = directory_.write("outer.txt", "0123456789");
  ASSERT_EQ(stack_.open(outer), 0);
  EXPECT_EQ(read_some(stack_, 4), "0123");
  {
    input_stack::inclusion aside = stack_.step_aside();
    directory_.write("outer.txt", "a longer text than before");
  }
  try {
    read_some(stack_, 100);
    FAIL() << "the changed file was read on";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "splyx: " + outer + " changed while it was being read\n");
  }
}

// How the reader goes on with an includer once its inclusion ended.
enum class read_on_by { read, view };

// The next bytes of the top of `stack`, read or viewed; "no view" when the view is refused.
std::string read_on(input_stack& stack, read_on_by how) {
  if (how == read_on_by::read) return read_some(stack, 100);
  auto view = stack.map_ahead(alignment, smallest);
  return view ? std::string(view->bytes().substr(0, 100)) : "no view";
}

// Each way an includer can change while an inclusion has it closed ends the run where it is
// opened again, whether a read or a view needs it, before a byte of the changed file is read:
// each case changes one thing alone.
TEST_F(InputStackTest, AnIncluderChangedInAnyWayEndsTheRunWhereItIsOpenedAgain) {
  // Long enough to be viewed from where the inclusion left it.
  const std::string text = testing::numbered_text(2 * smallest);
  const std::string rewritten(text.size(), 'w');
  const std::string outer = directory_.path_of("outer.txt");
  const std::string changed = "splyx: " + outer + " changed while it was being read\n";
  const std::string unopened = "Unable to open file \"" + outer + "\".  splyx abandoned\n";
  struct change {
    const char* what;
    std::function<void(testing::fake_disk&)> make;
    std::string message;
    std::string reason;
  };
  const change changes[] = {
      {"nothing", [](testing::fake_disk&) {}, "", ""},
      {"removed", [&](testing::fake_disk& disk) { disk.remove_before(outer, 2); }, unopened,
       platform::error_text(ENOENT)},
      {"unreadable", [&](testing::fake_disk& disk) { disk.fail_open(outer, 2, EACCES); }, unopened,
       platform::error_text(EACCES)},
      {"cut short", [&](testing::fake_disk& disk) { disk.shrink_before(outer, 2, smallest); },
       changed, ""},
      {"rewritten at a later modification time",
       [&](testing::fake_disk& disk) {
         disk.rewrite_before(outer, 2, rewritten, testing::told_by::modification_time);
       },
       changed, ""},
      {"rewritten, its modification time set back",
       [&](testing::fake_disk& disk) {
         disk.rewrite_before(outer, 2, rewritten, testing::told_by::status_change_time);
       },
       changed, ""},
      {"replaced by another file of the same size and times",
       [&](testing::fake_disk& disk) {
         disk.rewrite_before(outer, 2, rewritten, testing::told_by::identity);
       },
       changed, ""},
  };
  for (read_on_by how : {read_on_by::read, read_on_by::view}) {
    if (how == read_on_by::view && !platform::has_mapped_views) continue;
    for (const change& c : changes) {
      SCOPED_TRACE(std::string(c.what) + (how == read_on_by::view ? ", viewed" : ", read"));
      directory_.write("outer.txt", text);
      testing::fake_disk disk;
      c.make(disk);
      input_stack stack(output_, record_, disk);
      ASSERT_EQ(stack.open(outer), 0);
      EXPECT_EQ(read_some(stack, 4), text.substr(0, 4));
      { input_stack::inclusion aside = stack.step_aside(); }
      std::string bytes;
      run_failure failure("");
      try {
        bytes = read_on(stack, how);
      } catch (const run_failure& raised) {
        failure = raised;
      }
      EXPECT_EQ(failure.message, c.message);
      EXPECT_EQ(failure.trace.reason, c.reason);
      EXPECT_EQ(bytes, c.message.empty() ? text.substr(4, 100) : "");
      EXPECT_EQ(disk.opens(outer), 2);
    }
  }
}

// The output's file under another name (a hard link, which no comparison of names tells
// apart) is refused where it opens when the output is that file, and read like any other
// file when the output has no file of its own (standard output into a pipe or a console).
TEST_F(InputStackTest, TheOutputFileUnderAnotherNameIsRefusedOnlyWhenTheOutputIsThatFile) {
  std::string output_file = directory_.write("out.txt", "out");
  std::string link = directory_.path_of("link.txt");
  std::filesystem::create_hard_link(output_file, link);
  std::string other = directory_.write("other.txt", "out");

  ASSERT_FALSE(output_.identity());
  ASSERT_EQ(stack_.open(link), 0);
  EXPECT_EQ(read_some(stack_, 10), "out");
  stack_.close();

  output_.stand_for(platform::identity_of(output_file));
  ASSERT_TRUE(output_.identity());
  try {
    stack_.open(link);
    FAIL() << "the output file was opened as an input";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "splyx: " + link + ": input file is output file\n");
  }
  EXPECT_EQ(stack_.depth(), 0u);
  ASSERT_EQ(stack_.open(other), 0);
  EXPECT_EQ(read_some(stack_, 10), "out");
}

TEST_F(InputStackTest, NamesThatCannotOpenLeaveNothingOpen) {
  EXPECT_EQ(stack_.open(directory_.path_of("missing.txt")), ENOENT);
  // The system would take a name with a NUL in it for the shorter one before it.
  directory_.write("a", "a");
  EXPECT_EQ(stack_.open(directory_.path_of("a") + std::string("\0b", 2)), ENOENT);
  EXPECT_EQ(stack_.depth(), 0u);
}

}  // namespace
}  // namespace splyx
