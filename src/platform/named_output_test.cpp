#include "platform/named_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/test_support.h"

namespace splyx::platform {
namespace {

class DestinationTest : public ::testing::Test {
 protected:
  std::string make_file(const std::string& name, const std::string& text) {
    return scratch_.write(name, text);
  }
  static std::string contents_of(const std::string& path) { return testing::contents_of(path); }
  std::ptrdiff_t entries() const {
    return std::distance(std::filesystem::directory_iterator(scratch_.path()), {});
  }

  testing::scoped_temp_directory scratch_;
  const std::filesystem::path& directory_ = scratch_.path();
};

TEST(DescriptorNameTest, OnlyTheNamesOfDescriptorsStandForOne) {
  struct name_case {
    std::string_view name;
    std::optional<int> descriptor;
  };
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

  EXPECT_FALSE(open_destination(directory_.string(), false));
  EXPECT_FALSE(open_destination((directory_ / "no" / "such.txt").string(), false));
  EXPECT_EQ(entries(), 2);
}

#ifndef _WIN32
TEST_F(DestinationTest, ADescriptorMustBeOpenForWriting) {
  errno = 0;
  EXPECT_FALSE(open_destination("/dev/fd/999", false));
  EXPECT_EQ(errno, EBADF);
  std::string input = make_file("in.txt", "text\n");
  int descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  errno = 0;
  EXPECT_FALSE(open_destination("/proc/self/fd/" + std::to_string(descriptor), false));
  EXPECT_EQ(errno, EBADF);
  ::close(descriptor);
}

TEST_F(DestinationTest, ALinkToNothingIsMadeWhereItPoints) {
  std::filesystem::create_symlink("target.txt", directory_ / "link.txt");
  auto opened = open_destination((directory_ / "link.txt").string(), false);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->kind, destination_kind::created_file);
  EXPECT_TRUE(std::filesystem::is_regular_file(directory_ / "target.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(directory_ / "link.txt"));
}
#endif

TEST_F(DestinationTest, ASpoolIsANewHiddenFileBesideItsTarget) {
  std::string target = make_file("out.txt", "old\n");
  auto first = create_spool(target);
  auto second = create_spool(target);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->name, second->name);
  for (const auto* made : {&*first, &*second}) {
    std::filesystem::path name(made->name);
    EXPECT_EQ(std::filesystem::canonical(name.parent_path()),
              std::filesystem::canonical(directory_));
    EXPECT_TRUE(name.filename().string().starts_with(".out.txt.")) << made->name;
    EXPECT_EQ(identity_of(made->name), made->opened.identity());
  }
  EXPECT_EQ(contents_of(target), "old\n");
  EXPECT_EQ(entries(), 3);
}

TEST_F(DestinationTest, ASpoolIsKnownByItsNameBesideItsTarget) {
  // As the spool is made: beside the file its name leads to.
  std::string target = std::filesystem::canonical(make_file("out.txt", "old\n")).string();
  auto spool = create_spool(target);
  ASSERT_TRUE(spool);
  EXPECT_TRUE(is_spool_beside(spool->name, target)) << spool->name;

  struct name_case {
    std::string_view name;
    std::string_view target;
    bool spool;
  };
  const name_case cases[] = {
      {".out.txt.a1b2c3.tmp", "out.txt", true},
      {"sub/.out.txt.a1b2c3.tmp", "sub/out.txt", true},
      {"sub/./.out.txt.a1b2c3.tmp", "sub/out.txt", true},
#ifdef _WIN32
      {"sub\\.OUT.txt.a1b2c3.tmp", "sub/out.TXT", true},
#endif
      {".out.txt.a1b2c3.tmp", "sub/out.txt", false},
      {"sub/.out.txt.a1b2c3.tmp", "out.txt", false},
      {".out.txt.a1b2c.tmp", "out.txt", false},
      {".out.txt.a1b2c3d.tmp", "out.txt", false},
      {".out.txt.A1B2C3.tmp", "out.txt", false},
      {".out.txt.a1-2c3.tmp", "out.txt", false},
      {".out.txt.a1b2c3.txt", "out.txt", false},
      {".out.txtxa1b2c3.tmp", "out.txt", false},
      {"xout.txt.a1b2c3.tmp", "out.txt", false},
      {".all.txt.a1b2c3.tmp", "out.txt", false},
      {"out.txt", "out.txt", false},
  };
  for (const name_case& c : cases) {
    EXPECT_EQ(is_spool_beside(c.name, c.target), c.spool) << c.name << " beside " << c.target;
  }
}

#ifndef _WIN32
TEST_F(DestinationTest, ASpoolGoesToTheTemporaryFolderWhenNoneFitsBesideItsTarget) {
  // A name of 250 bytes leaves no room for the spool's own prefix and suffix beside it.
  std::string target = make_file(std::string(250, 'n'), "old\n");
  std::filesystem::create_directory(directory_ / "tmp");
  const char* before = std::getenv("TMPDIR");
  std::string kept = before != nullptr ? before : "";
  ::setenv("TMPDIR", (directory_ / "tmp").c_str(), 1);
  auto spool = create_spool(target);
  if (before != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(spool);
  EXPECT_EQ(std::filesystem::path(spool->name).parent_path(), directory_ / "tmp");
  struct stat record;
  ASSERT_EQ(::stat(spool->name.c_str(), &record), 0);
  EXPECT_EQ(record.st_mode & 0777, 0600u);
}
#endif

#ifdef _WIN32
TEST_F(DestinationTest, ASpoolIsHiddenByItsAttributeWhereverItIs) {
  // A name of 250 characters leaves no room beside it: the spool, in the temporary folder, has
  // no leading dot, which wine would take for the hidden attribute.
  std::string target = make_file(std::string(250, 'n'), "old\n");
  std::filesystem::create_directory(directory_ / "tmp");
  wchar_t kept[MAX_PATH + 1];
  DWORD kept_size = GetEnvironmentVariableW(L"TMP", kept, MAX_PATH + 1);
  SetEnvironmentVariableW(L"TMP", (directory_ / "tmp").wstring().c_str());
  auto elsewhere = create_spool(target);
  SetEnvironmentVariableW(L"TMP", kept_size > 0 && kept_size <= MAX_PATH ? kept : nullptr);
  auto beside = create_spool(make_file("out.txt", "old\n"));
  ASSERT_TRUE(elsewhere && beside);
  EXPECT_EQ(std::filesystem::path(elsewhere->name).parent_path(), directory_ / "tmp");
  for (const auto* made : {&*elsewhere, &*beside}) {
    DWORD attributes = GetFileAttributesW(std::filesystem::path(made->name).wstring().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << made->name;
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << made->name;
  }
}
#endif

TEST_F(DestinationTest, TheFilesNamedForAFatalSignalAreRemovedFromAnotherThreadWhileOpen) {
  // As in a run with a source map: two spools at once, open while the handler runs on a
  // thread of its own (the console's, on Windows). A name forgotten is left alone.
  auto output_spool = create_spool(make_file("out.txt", "old\n"));
  auto map_spool = create_spool(make_file("out.map", "{}\n"));
  auto forgotten = create_spool(make_file("kept.txt", "old\n"));
  ASSERT_TRUE(output_spool && map_spool && forgotten);
  remove_at_fatal_signal(output_spool->name);
  remove_at_fatal_signal(map_spool->name);
  remove_at_fatal_signal(forgotten->name);
  forget_at_fatal_signal(forgotten->name);
  std::thread handler(remove_files_for_fatal_signal);
  handler.join();
  // On Windows the names go when the last handle closes.
  for (auto* made : {&*output_spool, &*map_spool, &*forgotten}) {
    made->opened.close();
  }
  EXPECT_FALSE(std::filesystem::exists(output_spool->name));
  EXPECT_FALSE(std::filesystem::exists(map_spool->name));
  EXPECT_TRUE(std::filesystem::exists(forgotten->name));
  // The names are forgotten: a file made again under one of them stays.
  make_file(std::filesystem::path(output_spool->name).filename().string(), "new\n");
  remove_files_for_fatal_signal();
  EXPECT_TRUE(std::filesystem::exists(output_spool->name));
  forget_at_fatal_signal(output_spool->name);
  forget_at_fatal_signal(map_spool->name);
}

#ifndef _WIN32
// An interrupt that comes while a spool is copied into its file waits for the copy: the file
// then holds all of the new text, and the process ends by the interrupt after it, with a spool
// still named removed. Each in a process of its own, which the interrupt ends.
TEST_F(DestinationTest, AnInterruptDuringTheCopyIntoTheFileWaitsForTheWholeCopy) {
  const std::string new_text(1 << 20, 'n');
  std::string target = make_file("out.txt", "old text\n");
  EXPECT_EXIT(
      {
        auto opened = open_destination(target, false);
        auto spool = create_spool(target);
        auto other_spool = create_spool(make_file("out.map", "{}\n"));
        if (!opened || !spool || !other_spool || spool->opened.write_all(new_text) != 0) {
          std::_Exit(3);
        }
        remove_at_fatal_signal(spool->name);
        remove_at_fatal_signal(other_spool->name);
        {
          fatal_signals_held held;
          ::raise(SIGINT);
          if (copy_into(spool->opened, opened->opened, false) != 0) std::_Exit(4);
          remove_file(spool->name);
          forget_at_fatal_signal(spool->name);
        }
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  std::string held = contents_of(target);
  EXPECT_TRUE(held == new_text) << "the file holds " << held.size()
                                << " bytes: " << held.substr(0, 16);
  // Left: the output and the map; neither spool.
  EXPECT_EQ(entries(), 2);
}
#endif

TEST_F(DestinationTest, CopyingIntoAFileKeepsItAndCutsOrAppends) {
  struct copy_case {
    std::string_view before;
    bool append;
    std::string_view after;
  };
  const copy_case cases[] = {
      {"old text, longer than the new\n", false, "new\n"},
      {"old\n", false, "new\n"},
      {"", false, "new\n"},
      {"old\n", true, "old\nnew\n"},
  };
  for (const copy_case& each : cases) {
    std::string target = make_file("out.txt", std::string(each.before));
    auto identity = identity_of(target);
    auto opened = open_destination(target, each.append);
    auto spool = create_spool(target);
    ASSERT_TRUE(opened && spool);
    ASSERT_EQ(spool->opened.write_all("new\n"), 0);
    EXPECT_EQ(copy_into(spool->opened, opened->opened, each.append), 0);
    opened->opened.close();
    spool->opened.close();
    EXPECT_EQ(remove_file(spool->name), 0);
    EXPECT_EQ(contents_of(target), each.after) << each.before;
    EXPECT_EQ(identity_of(target), identity);
  }
  EXPECT_EQ(entries(), 1);
}

TEST_F(DestinationTest, OnlyTheSameBytesInTheSameFileAreTheSame) {
  struct bytes_case {
    std::string held;
    std::string written;
    bool same;
  };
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
    auto spool = create_spool(target);
    ASSERT_TRUE(opened && spool);
    ASSERT_EQ(spool->opened.write_all(each.written), 0);
    EXPECT_EQ(holds_same_bytes(spool->opened, target, opened->opened), each.same)
        << each.held.substr(0, 20) << " / " << each.written.substr(0, 20);
    spool->opened.close();
    remove_file(spool->name);
  }
#ifndef _WIN32
  // Another file under the name is not the one that was opened. (Windows lets no other file
  // take the name of an open one.)
  std::string target = make_file("out.txt", "same\n");
  auto opened = open_destination(target, false);
  auto spool = create_spool(target);
  ASSERT_TRUE(opened && spool);
  ASSERT_EQ(spool->opened.write_all("same\n"), 0);
  ASSERT_EQ(remove_file(target), 0);
  make_file("out.txt", "same\n");
  EXPECT_FALSE(holds_same_bytes(spool->opened, target, opened->opened));
  spool->opened.close();
  remove_file(spool->name);
#endif
}

TEST_F(DestinationTest, OnlyARegularFileHasAnIdentity) {
  std::string regular = make_file("out.txt", "old\n");
  EXPECT_TRUE(identity_of(regular));
  EXPECT_FALSE(identity_of((directory_ / "missing.txt").string()));
  EXPECT_FALSE(identity_of(directory_.string()));
#ifndef _WIN32
  EXPECT_FALSE(identity_of("/dev/null"));
#endif
}

TEST_F(DestinationTest, ANameStandsForTheFileOfAnIdentityUnderEveryNameOfIt) {
  std::string regular = make_file("out.txt", "old\n");
  std::string link = (directory_ / "link.txt").string();
  std::filesystem::create_hard_link(regular, link);
  std::string other = make_file("other.txt", "old\n");
  auto identity = identity_of(regular);
  ASSERT_TRUE(identity);
  EXPECT_TRUE(stands_for(regular, *identity));
  EXPECT_TRUE(stands_for(link, *identity));
  EXPECT_FALSE(stands_for(other, *identity));
  EXPECT_FALSE(stands_for((directory_ / "missing.txt").string(), *identity));
  EXPECT_FALSE(stands_for(link, file_identity{identity->device + 1, identity->inode}));
}

}  // namespace
}  // namespace splyx::platform
