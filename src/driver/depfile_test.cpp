/*
 * Checks the quoting and the rule text as pure strings, then the writing against real files in a
 * scratch directory. The writing tests look at what is left on disk: contents, permissions,
 * identity, modification time and the number of directory entries, which would show a stray
 * temporary file. Expected rule texts are spelled with plain newlines and converted by
 * with_text_mode to the line ends of the platform.
 */
#include "driver/depfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/run_failure.h"
#include "platform/files.h"
#include "platform/named_output.h"
#include "support/test_support.h"

namespace splyx {
namespace {

struct quoting_case {
  std::string_view name;
  std::string_view as_target;
  std::string_view as_prerequisite;
};

// The forms are those that GNU make 4.3 was seen to read back as the one file, both as a
// prerequisite and as the target of an empty rule; tests/depfile_make_test.sh runs make on
// some of them.
TEST(DepfileTest, QuotesNamesAsMakeReadsThem) {
  const quoting_case cases[] = {
      {"parts/intro.txt", "parts/intro.txt", "parts/intro.txt"},
      {"a b", "a\\ b", "a\\ b"},
      {"h#x", "h\\#x", "h\\#x"},
      {"d$x", "d$$x", "d$$x"},
      {"c:x", "c\\:x", "c\\:x"},
      {"st*r q?x br[x]", "st\\*r\\ q\\?x\\ br\\[x]", "st\\*r\\ q\\?x\\ br\\[x]"},
      // "%" makes a pattern of a target; "|" starts the order-only prerequisites.
      {"p%x", "p\\%x", "p%x"},
      {"pi|pe", "pi|pe", "pi\\|pe"},
      // Backslashes are ordinary, except before an escaped character: then they double.
      {"parts\\intro.txt", "parts\\intro.txt", "parts\\intro.txt"},
      {"bs\\ x", "bs\\\\\\ x", "bs\\\\\\ x"},
      {"a\\\\#b", "a\\\\\\\\\\#b", "a\\\\\\\\\\#b"},
      {"a\\%b", "a\\\\\\%b", "a\\%b"},
      {"~t,x-y+z@w", "~t,x-y+z@w", "~t,x-y+z@w"},
  };
  for (const quoting_case& test : cases) {
    SCOPED_TRACE(test.name);
    // make_quoted returns an optional, and an empty one equals no string, so a name refused by
    // mistake fails here as well.
    EXPECT_EQ(make_quoted(test.name, rule_part::target), test.as_target);
    EXPECT_EQ(make_quoted(test.name, rule_part::prerequisite), test.as_prerequisite);
  }
}

TEST(DepfileTest, RefusesNamesMakeCannotRead) {
  // One name for each reason to refuse: the five characters that are searched for, a final
  // backslash, and no name at all.
  for (std::string_view name : {"a\nb", "a\rb", "a\tb", "a;b", "a=b", "dir\\", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(make_quoted(name, rule_part::target), std::nullopt);
    EXPECT_EQ(make_quoted(name, rule_part::prerequisite), std::nullopt);
  }
}

// Mirrors the line end that dependency_rules picks, so one expected text serves both kinds of
// platform.
std::string with_text_mode(std::string text) {
  if (!platform::text_mode_ends_lines_with_crlf) return text;
  std::string converted;
  for (char c : text)
    converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return converted;
}

TEST(DepfileTest, RulesListEveryInputAndAnEmptyRuleForEachIncludedOne) {
  // The flag is named_on_command_line: the two true inputs appear only as prerequisites, while the
  // two false ones also get an empty rule. The last name shows both spellings, p%.txt in the list
  // and p\%.txt as a target.
  std::vector<opened_file> inputs = {
      {"main.txt", true}, {"parts/a b.txt", false}, {"other.txt", true}, {"p%.txt", false}};
  EXPECT_EQ(dependency_rules("out/doc.txt", inputs), with_text_mode("out/doc.txt: main.txt \\\n"
                                                                    "  parts/a\\ b.txt \\\n"
                                                                    "  other.txt \\\n"
                                                                    "  p%.txt\n"
                                                                    "parts/a\\ b.txt:\n"
                                                                    "p\\%.txt:\n"));
  // Without inputs no space follows the colon.
  EXPECT_EQ(dependency_rules("out.txt", {}), with_text_mode("out.txt:\n"));
}

TEST(DepfileTest, RulesWithAnUnwritableNameFail) {
  try {
    // The first input is quoted without trouble, so the failure comes from the middle of the list
    // and the text built so far is dropped.
    dependency_rules("out.txt", {{"main.txt", true}, {"a;b.txt", false}});
    // Without this line a call that raises nothing would pass the test unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message,
              "splyx: a;b.txt: make has no way to write this name in a dependency file\n");
  }
}

class DepfileWriteTest : public ::testing::Test {
 protected:
  testing::scoped_temp_directory scratch_;
  // Refers into scratch_, so it must be declared after it: members are initialised in the order of
  // their declaration.
  const std::filesystem::path& directory_ = scratch_.path();
};

// A dependency file takes the way of every existing output (platform::spool): a file of one
// name may become a new file, with the old one's permissions, and one of two names is
// written in place, under both.
TEST_F(DepfileWriteTest, WritesAnExistingFileWholeKeepingWhatItIsAndLeavesNoTemporaryFile) {
  auto path = directory_ / "out.d";
  auto other_name = directory_ / "other.d";
  for (bool linked : {false, true}) {
    // Removing a name that does not exist is no error, while create_hard_link below would fail if
    // the name were taken.
    std::filesystem::remove(other_name);
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // anything reads it. The old text is the longer one so that a write in place that forgot to
    // shorten the file would leave a visible tail.
    std::ofstream(path, std::ios::binary) << "old rules, longer than the new\n";
    // Bits that a new file would not get (Windows has none of them).
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    // Read back instead of taken from the request, since a system may not keep each bit that was
    // asked for.
    const auto permissions = std::filesystem::status(path).permissions();
    if (linked) std::filesystem::create_hard_link(path, other_name);
    auto before = platform::identity_of(path.string());
    // The second round writes the same text over the first round's result; only_if_changed is off,
    // so the spool is still put in place.
    for (bool durable : {false, true}) {
      SCOPED_TRACE(std::string(linked ? "two names" : "one name") + (durable ? ", durable" : ""));
      write_dependency_file(path.string(), "new rules\n", {.durable = durable});
      EXPECT_EQ(testing::contents_of(path), "new rules\n");
      EXPECT_EQ(std::filesystem::status(path).permissions(), permissions);
      if (linked) {
        // Checked only for the linked file: with one name, a new file with another identity is
        // allowed.
        EXPECT_EQ(platform::identity_of(path.string()), before);
        EXPECT_EQ(testing::contents_of(other_name), "new rules\n");
      }
      // Counts out.d, and other.d when linked; a spool left in this directory would make it one
      // more.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), linked ? 2 : 1);
    }
  }
}

TEST_F(DepfileWriteTest, IfChangedLeavesAFileWithTheSameRulesAsItIs) {
  auto path = directory_ / "out.d";
  std::ofstream(path, std::ios::binary) << "the rules\n";
  // An hour back, so that a rewrite shows in the time even where the file system's clock is
  // coarse.
  auto written = std::filesystem::last_write_time(path) - std::chrono::hours(1);
  std::filesystem::last_write_time(path, written);
  // The rules still go through a spool; its bytes are compared with the file's only when the
  // destination finishes, and equal ones leave the file and its time alone.
  write_dependency_file(path.string(), "the rules\n", {.only_if_changed = true});
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
  write_dependency_file(path.string(), "other rules\n", {.only_if_changed = true});
  EXPECT_EQ(testing::contents_of(path), "other rules\n");
  EXPECT_NE(std::filesystem::last_write_time(path), written);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);
}

TEST_F(DepfileWriteTest, AFailureToOpenNamesTheFileAndMakesNothing) {
  auto in_the_way = directory_ / "deps.d";
  // A directory that is not empty stands at the very path, so the call can neither write to it nor
  // quietly replace it.
  std::filesystem::create_directories(in_the_way / "inside");
  EXPECT_THROW(write_dependency_file(in_the_way.string(), "rules\n", {}), run_failure);
  EXPECT_TRUE(std::filesystem::is_directory(in_the_way / "inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);

  // Neither parent directory exists, and the call is not expected to make them.
  auto nowhere = directory_ / "no" / "such" / "deps.d";
  try {
    write_dependency_file(nowhere.string(), "rules\n", {});
    ADD_FAILURE() << "no failure";
  } catch (const run_failure& failure) {
    // Only the start is compared, because the rest is the system's own error text, which differs
    // between platforms.
    EXPECT_TRUE(failure.message.starts_with("splyx: unable to write dependency file " +
                                            nowhere.string() + ": "))
        << failure.message;
  }
}

}  // namespace
}  // namespace splyx
