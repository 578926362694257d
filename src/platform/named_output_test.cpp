/*
 * Exercises, against real files, how an output name is turned into an open destination, compared
 * with finished output and cleaned up when a signal ends the run. The fixture makes files in a
 * scratch directory, and its tests open them by name, then check the kind, contents, identity or
 * existence that results. The descriptor names are checked from a table alone, without opening
 * anything. The fatal signal test calls the removal function directly, on a second thread, so no
 * signal is raised. Cases that need symbolic links, device paths or the removal of an open file's
 * name are built only outside Windows.
 */
#include "platform/named_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/test_support.h"

namespace splyx::platform {
namespace {

// Gives each test a scratch directory of its own, so fixed names such as out.txt cannot meet those
// of another test.
class DestinationTest : public ::testing::Test {
 protected:
  // Takes a name within the scratch directory and returns the name to open the file by. Using the
  // same name again gives the file new text, which the table of byte comparisons relies on.
  std::string make_file(const std::string& name, const std::string& text) {
    return scratch_.write(name, text);
  }
  static std::string contents_of(const std::string& path) { return testing::contents_of(path); }
  std::ptrdiff_t entries() const { return scratch_.entries(); }
  // A file open for reading and writing, as a spool is: on Windows shared for deletion.
  static file open_shared_for_deletion(const std::string& name) {
#ifdef _WIN32
    // Without FILE_SHARE_DELETE Windows would refuse to remove the name while this handle is open,
    // which the fatal signal test has to do.
    HANDLE handle =
        CreateFileW(std::filesystem::path(name).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return file();
    // The descriptor takes over the handle, so closing the file closes both.
    return file::adopt(_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR));
#else
    return file::adopt(open_by_name(name, O_RDWR));
#endif
  }
  // A file that holds `text`, positioned at its end, as a spool is when the run ends.
  file written_file(const std::string& text) {
    // Made empty and filled through the descriptor, because that is what leaves the position after
    // the text. The name is fixed, so a test should let go of one such file before it asks for the
    // next.
    std::string name = make_file("written.tmp", "");
    file written = open_shared_for_deletion(name);
    // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning a file
    // cannot do.
    EXPECT_EQ(written.write_all(text), 0);
    return written;
  }

  testing::scoped_temp_directory scratch_;
  // Must stay below scratch_, since members are initialised in the order they are declared and
  // this one reads it.
  const std::filesystem::path& directory_ = scratch_.path();
};

TEST(DescriptorNameTest, OnlyTheNamesOfDescriptorsStandForOne) {
  struct name_case {
    std::string_view name;
    std::optional<int> descriptor;
  };
  // Near misses matter as much as matches: trailing text, a sign, a missing number, a number too
  // large for a 32-bit int (99999999999) and the descriptors of another process must all give
  // nothing.
  const name_case cases[] = {
      {"-", 1},
#ifndef _WIN32
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/0", 0},
      {"/dev/fd/7", 7},
      {"/proc/self/fd/12", 12},
      {"/dev/fd/", std::nullopt},
      {"/dev/fd/1x", std::nullopt},
      {"/dev/fd/-1", std::nullopt},
      {"/dev/fd/+1", std::nullopt},
      {"/dev/fd/99999999999", std::nullopt},
      {"/proc/1/fd/1", std::nullopt},
      {"/dev/stdout/", std::nullopt},
#endif
      {"--", std::nullopt},
      {"out.txt", std::nullopt},
      {"./-", std::nullopt},
      {"/dev/null", std::nullopt},
  };
  for (const name_case& each : cases) {
    EXPECT_EQ(descriptor_named(each.name), each.descriptor) << each.name;
  }
}

TEST_F(DestinationTest, EachKindOfNameOpensAsItsKindWithoutLosingAByte) {
  std::string existing = make_file("out.txt", "old text\n");
  auto opened = open_destination(existing, false);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->kind, destination_kind::existing_file);
  // Opening alone must not truncate: the old text is still there afterwards.
  EXPECT_EQ(contents_of(existing), "old text\n");
  EXPECT_EQ(opened->opened.identity(), identity_of(existing));

  std::string missing = (directory_ / "new.txt").string();
  auto created = open_destination(missing, true);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->kind, destination_kind::created_file);
  EXPECT_EQ(created->opened.identity(), identity_of(missing));

  auto standard_output = open_destination("-", false);
  ASSERT_TRUE(standard_output);
  EXPECT_EQ(standard_output->kind, destination_kind::descriptor);

#ifdef _WIN32
  auto device = open_destination("NUL", false);
#else
  auto device = open_destination("/dev/null", false);
#endif
  ASSERT_TRUE(device);
  EXPECT_EQ(device->kind, destination_kind::special_file);

  // A directory, and a file in a directory that does not exist, are both refused.
  EXPECT_FALSE(open_destination(directory_.string(), false));
  EXPECT_FALSE(open_destination((directory_ / "no" / "such.txt").string(), false));
  // Just out.txt and new.txt: the refused names, the descriptor and the device left nothing
  // behind.
  EXPECT_EQ(entries(), 2);
}

#ifndef _WIN32
TEST_F(DestinationTest, ADescriptorMustBeOpenForWriting) {
  // Cleared first, so that the EBADF found below comes from this call and not from an earlier one.
  errno = 0;
  EXPECT_FALSE(open_destination("/dev/fd/999", false));
  EXPECT_EQ(errno, EBADF);
  std::string input = make_file("in.txt", "text\n");
  // This descriptor is open, but for reading only, so the refusal below is about its access mode,
  // unlike that of 999.
  int descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  errno = 0;
  EXPECT_FALSE(open_destination("/proc/self/fd/" + std::to_string(descriptor), false));
  EXPECT_EQ(errno, EBADF);
  ::close(descriptor);
}

TEST_F(DestinationTest, ALinkToNothingIsMadeWhereItPoints) {
  // The link's target is relative, so it is looked up from the link's own directory and the new
  // file must appear there.
  std::filesystem::create_symlink("target.txt", directory_ / "link.txt");
  auto opened = open_destination((directory_ / "link.txt").string(), false);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->kind, destination_kind::created_file);
  EXPECT_TRUE(std::filesystem::is_regular_file(directory_ / "target.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(directory_ / "link.txt"));
}
#endif

TEST_F(DestinationTest, TheFilesNamedForAFatalSignalAreRemovedFromAnotherThreadWhileOpen) {
  // As in a run with a source map: two named spools at once, open while the handler runs on
  // a thread of its own (the console's, on Windows). A name forgotten is left alone.
  std::string output_spool = make_file(".out.txt.a1b2c3.tmp", "new\n");
  std::string map_spool = make_file(".out.map.a1b2c3.tmp", "{}\n");
  std::string forgotten = make_file(".kept.txt.a1b2c3.tmp", "new\n");
  // Keeps all three files open until the handler's thread has ended.
  std::vector<file> opened;
  for (const std::string* name : {&output_spool, &map_spool, &forgotten}) {
    opened.push_back(open_shared_for_deletion(*name));
    ASSERT_TRUE(opened.back().is_regular()) << *name;
  }
  remove_at_fatal_signal(output_spool);
  remove_at_fatal_signal(map_spool);
  remove_at_fatal_signal(forgotten);
  forget_at_fatal_signal(forgotten);
  std::thread handler(remove_files_for_fatal_signal);
  handler.join();
  // On Windows the names go when the last handle closes.
  opened.clear();
  EXPECT_FALSE(std::filesystem::exists(output_spool));
  EXPECT_FALSE(std::filesystem::exists(map_spool));
  EXPECT_TRUE(std::filesystem::exists(forgotten));
  // The names are forgotten: a file made again under one of them stays.
  make_file(std::filesystem::path(output_spool).filename().string(), "new\n");
  remove_files_for_fatal_signal();
  EXPECT_TRUE(std::filesystem::exists(output_spool));
  forget_at_fatal_signal(output_spool);
  forget_at_fatal_signal(map_spool);
}

TEST_F(DestinationTest, OnlyTheSameBytesInTheSameFileAreTheSame) {
  struct bytes_case {
    std::string held;
    std::string written;
    bool same;
  };
  // Long enough that a difference in the very last byte, as between the "y" and "z" cases, is
  // found only by comparing all 200001 bytes.
  const std::string long_text(200000, 'x');
  const bytes_case cases[] = {
      {"same\n", "same\n", true},      {"", "", true},
      {long_text, long_text, true},    {"Same\n", "same\n", false},
      {"same\n", "same!", false},      {"same\n", "same\nmore", false},
      {"same\nmore", "same\n", false}, {long_text + "y", long_text + "z", false},
  };
  for (const bytes_case& each : cases) {
    std::string target = make_file("out.txt", each.held);
    auto opened = open_destination(target, false);
    ASSERT_TRUE(opened);
    file written = written_file(each.written);
    // The written file is still positioned at its end, so the comparison must not depend on where
    // it stands. Both names in the message are cut to 20 characters to keep the long text out of
    // it.
    EXPECT_EQ(holds_same_bytes(written, target, opened->opened), each.same)
        << each.held.substr(0, 20) << " / " << each.written.substr(0, 20);
  }
#ifndef _WIN32
  // Another file under the name is not the one that was opened. (Windows lets no other file
  // take the name of an open one.)
  std::string target = make_file("out.txt", "same\n");
  auto opened = open_destination(target, false);
  ASSERT_TRUE(opened);
  file written = written_file("same\n");
  // The first file stays open after its name is gone, so its inode number is still in use and the
  // new out.txt must get another. Equal bytes are then not enough.
  ASSERT_EQ(remove_file(target), 0);
  make_file("out.txt", "same\n");
  EXPECT_FALSE(holds_same_bytes(written, target, opened->opened));
#endif
}

TEST_F(DestinationTest, OnlyARegularFileHasAnIdentity) {
  std::string regular = make_file("out.txt", "old\n");
  EXPECT_TRUE(identity_of(regular));
  EXPECT_FALSE(identity_of((directory_ / "missing.txt").string()));
  EXPECT_FALSE(identity_of(directory_.string()));
#ifndef _WIN32
  // It exists and can be opened, but it is a character device.
  EXPECT_FALSE(identity_of("/dev/null"));
#endif
}

TEST_F(DestinationTest, ANameStandsForTheFileOfAnIdentityUnderEveryNameOfIt) {
  std::string regular = make_file("out.txt", "old\n");
  std::string link = (directory_ / "link.txt").string();
  // A hard link is a second name for one file, so both names share a device and inode, while
  // other.txt has equal text but an inode of its own.
  std::filesystem::create_hard_link(regular, link);
  std::string other = make_file("other.txt", "old\n");
  auto identity = identity_of(regular);
  ASSERT_TRUE(identity);
  EXPECT_TRUE(stands_for(regular, *identity));
  EXPECT_TRUE(stands_for(link, *identity));
  EXPECT_FALSE(stands_for(other, *identity));
  EXPECT_FALSE(stands_for((directory_ / "missing.txt").string(), *identity));
  // The inode matches and only the device differs, so both halves of the identity have to be
  // compared.
  EXPECT_FALSE(stands_for(link, file_identity{identity->device + 1, identity->inode}));
}

}  // namespace
}  // namespace splyx::platform
