#include "platform/spool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "platform/named_output.h"
#include "support/test_support.h"

namespace splyx::platform {
namespace {

class SpoolTest : public ::testing::Test {
 protected:
  std::string make_file(const std::string& name, const std::string& text) {
    return scratch_.write(name, text);
  }
  static std::string contents_of(const std::string& path) { return testing::contents_of(path); }
  std::ptrdiff_t entries() const { return scratch_.entries(); }
  // The spool of `target`, opened as a run opens it, holding `text`.
  std::optional<spool> spool_holding(const std::string& target, const std::string& text) {
    auto made = spool::make(target);
    if (made && made->opened().write_all(text) != 0) return std::nullopt;
    return made;
  }

  testing::scoped_temp_directory scratch_;
  const std::filesystem::path& directory_ = scratch_.path();
};

TEST_F(SpoolTest, ASpoolIsANewFileBesideItsTargetThatLeavesNoNameUntilItIsPutInPlace) {
  std::string target = make_file("out.txt", "old\n");
  auto first = spool::make(target);
  auto second = spool::make(target);
  ASSERT_TRUE(first && second);
  for (const spool* made : {&*first, &*second}) {
    EXPECT_TRUE(made->beside());
#ifdef __linux__
    // Unnamed: a run killed now leaves nothing.
    EXPECT_EQ(made->name(), "");
#else
    std::filesystem::path name(made->name());
    EXPECT_EQ(std::filesystem::canonical(name.parent_path()),
              std::filesystem::canonical(directory_));
    EXPECT_TRUE(name.filename().string().starts_with(".out.txt.")) << made->name();
    EXPECT_TRUE(is_spool_beside(made->name(), target)) << made->name();
#endif
  }
  EXPECT_NE(first->opened().identity(), second->opened().identity());
  EXPECT_EQ(contents_of(target), "old\n");
#ifdef __linux__
  EXPECT_EQ(entries(), 1);
#else
  EXPECT_EQ(entries(), 3);
#endif
  first->discard();
  second->discard();
  EXPECT_EQ(entries(), 1);
}

TEST_F(SpoolTest, ASpoolIsKnownByItsNameBesideItsTarget) {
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

#ifdef _WIN32
TEST_F(SpoolTest, ASpoolIsHiddenByItsAttributeWhereverItIs) {
  // A name of 250 characters leaves no room beside it: the spool, in the temporary folder, has
  // no leading dot, which wine would take for the hidden attribute.
  std::string target = make_file(std::string(250, 'n'), "old\n");
  std::filesystem::create_directory(directory_ / "tmp");
  wchar_t kept[MAX_PATH + 1];
  DWORD kept_size = GetEnvironmentVariableW(L"TMP", kept, MAX_PATH + 1);
  SetEnvironmentVariableW(L"TMP", (directory_ / "tmp").wstring().c_str());
  auto elsewhere = spool::make(target);
  SetEnvironmentVariableW(L"TMP", kept_size > 0 && kept_size <= MAX_PATH ? kept : nullptr);
  auto beside = spool::make(make_file("out.txt", "old\n"));
  ASSERT_TRUE(elsewhere && beside);
  EXPECT_FALSE(elsewhere->beside());
  EXPECT_EQ(std::filesystem::path(elsewhere->name()).parent_path(), directory_ / "tmp");
  for (const spool* made : {&*elsewhere, &*beside}) {
    DWORD attributes = GetFileAttributesW(std::filesystem::path(made->name()).wstring().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << made->name();
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << made->name();
  }
}
#endif

// Which way each kind of file takes, and that the way keeps what it must: a rename gives the
// name a new file with the old one's properties, a copy keeps the file itself. An append, a
// file with another name, one whose name another file took, one whose name leaves no room for
// the spool's are copied in.
TEST_F(SpoolTest, ASpoolTakesItsFilesPlaceByARenameOnlyWhereThatKeepsTheFile) {
  enum class setup { plain, hard_link, replaced, long_name, symbolic_link };
  struct place_case {
    const char* what;
    setup kind;
    bool append;
    replacement how;
    std::string_view after;
  };
  const replacement rename_where_possible =
#ifdef __linux__
      replacement::renamed;
#elif defined(_WIN32)
      replacement::renamed;
#else
      replacement::copied_in;
#endif
  const place_case cases[] = {
      {"a file", setup::plain, false, rename_where_possible, "new\n"},
      {"a file appended to", setup::plain, true, replacement::copied_in, "old text\nnew\n"},
      {"a file with two names", setup::hard_link, false, replacement::copied_in, "new\n"},
      {"a file whose name another took", setup::replaced, false, replacement::copied_in, "new\n"},
#ifndef _WIN32
      // On Windows no spool fits beside it: it is made in the temporary folder.
      {"a file whose name has no room for a suffix", setup::long_name, false,
       replacement::copied_in, "new\n"},
      {"a file behind a symbolic link", setup::symbolic_link, false, rename_where_possible,
       "new\n"},
#endif
  };
  for (const place_case& each : cases) {
    SCOPED_TRACE(each.what);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    std::string name = each.kind == setup::long_name ? std::string(245, 'n') : "out.txt";
    std::string target = make_file(name, "old text\n");
#ifndef _WIN32
    ::chmod(target.c_str(), 0641);
#endif
    std::string named = target;
    if (each.kind == setup::symbolic_link) {
      named = (directory_ / "link.txt").string();
      std::filesystem::create_symlink(name, named);
    }
    if (each.kind == setup::hard_link) {
      std::filesystem::create_hard_link(target, directory_ / "other.txt");
    }
    auto identity = identity_of(target);
    auto opened = open_destination(named, each.append);
    auto made = spool_holding(named, "new\n");
    ASSERT_TRUE(opened && made);
    if (each.kind == setup::replaced) {
      std::filesystem::rename(target, directory_ / "moved.txt");
      make_file(name, "another file\n");
    }
    placement placed = made->put_in_place(opened->opened, each.append, false);
    EXPECT_EQ(placed.error, 0);
    EXPECT_TRUE(placed.changed);
    EXPECT_EQ(placed.how, each.how);
    EXPECT_EQ(made->discard(), 0);
    opened->opened.close();
    if (each.kind == setup::replaced) {
      // The file that was opened is written; the other one is left alone.
      EXPECT_EQ(contents_of((directory_ / "moved.txt").string()), each.after);
      EXPECT_EQ(contents_of(target), "another file\n");
      continue;
    }
    EXPECT_EQ(contents_of(named), each.after);
    if (each.how == replacement::renamed) {
      EXPECT_NE(identity_of(target), identity);
    } else {
      EXPECT_EQ(identity_of(target), identity);
    }
#ifndef _WIN32
    struct stat record;
    ASSERT_EQ(::stat(target.c_str(), &record), 0);
    EXPECT_EQ(record.st_mode & 07777, 0641u);
    EXPECT_EQ(record.st_nlink, each.kind == setup::hard_link ? 2u : 1u);
#endif
    if (each.kind == setup::hard_link) {
      EXPECT_EQ(contents_of((directory_ / "other.txt").string()), each.after);
    }
    if (each.kind == setup::symbolic_link) {
      EXPECT_TRUE(std::filesystem::is_symlink(named));
    }
    // The file, and its other name or link: no spool, no name made for the rename.
    EXPECT_EQ(entries(), each.kind == setup::plain || each.kind == setup::long_name ? 1 : 2);
  }
}

#ifdef __linux__
// An access list as the system keeps it in an extended attribute: the owner's, a named
// user's, the group's, the mask and the others' entries, with the permissions given.
std::string access_list(unsigned user_bits, unsigned named_user, unsigned named_bits) {
  std::string bytes;
  auto add_word = [&](unsigned value, int size) {
    for (int at = 0; at < size; ++at)
      bytes += static_cast<char>((value >> (8 * at)) & 0xff);
  };
  auto add_entry = [&](unsigned tag, unsigned bits, unsigned id) {
    add_word(tag, 2);
    add_word(bits, 2);
    add_word(id, 4);
  };
  constexpr unsigned no_id = 0xffffffff;
  add_word(2, 4);
  add_entry(0x01, user_bits, no_id);
  add_entry(0x02, named_bits, named_user);
  add_entry(0x04, 4, no_id);
  add_entry(0x10, 6, no_id);
  add_entry(0x20, 4, no_id);
  return bytes;
}

// A rename gives the new file the old one's access list and extended attributes, and takes
// away those that the spool had of its own: here the access list that the folder's default
// list gives every new file in it.
TEST_F(SpoolTest, ARenamedFileKeepsItsAccessListAndAttributesAndOnlyThose) {
  std::filesystem::create_directory(directory_ / "listed");
  std::string folder = (directory_ / "listed").string();
  std::string inherited = access_list(7, 4242, 6);
  if (::setxattr(folder.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(),
                 0) != 0) {
    GTEST_SKIP() << "the file system of " << directory_ << " keeps no access lists";
  }
  struct attribute_case {
    const char* what;
    bool listed;
    bool attributed;
  };
  const attribute_case cases[] = {
      {"a file with neither", false, false},
      {"a file with an access list", true, false},
      {"a file with a user. attribute", false, true},
      {"a file with both", true, true},
  };
  const std::string own_list = access_list(6, 4343, 4);
  for (const attribute_case& each : cases) {
    SCOPED_TRACE(each.what);
    std::string target = make_file("listed/out.txt", "old\n");
    // Made in the folder, the file got the default list: it is taken away, or replaced.
    ::removexattr(target.c_str(), "system.posix_acl_access");
    if (each.listed) {
      ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", own_list.data(),
                           own_list.size(), 0),
                0);
    }
    if (each.attributed && ::setxattr(target.c_str(), "user.kept", "yes", 3, 0) != 0) {
      GTEST_SKIP() << "the file system of " << directory_ << " takes no user. attributes";
    }
    auto opened = open_destination(target, false);
    auto made = spool_holding(target, "new\n");
    ASSERT_TRUE(opened && made);
    placement placed = made->put_in_place(opened->opened, false, false);
    ASSERT_EQ(placed.error, 0);
    EXPECT_EQ(placed.how, replacement::renamed);
    EXPECT_EQ(contents_of(target), "new\n");
    char value[256];
    ssize_t size = ::getxattr(target.c_str(), "system.posix_acl_access", value, sizeof value);
    if (each.listed) {
      EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), own_list);
    } else {
      EXPECT_LT(size, 0) << "the file has an access list of the folder's";
    }
    size = ::getxattr(target.c_str(), "user.kept", value, sizeof value);
    EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0),
              each.attributed ? "yes" : "");
    std::filesystem::remove(target);
  }
}
#endif

#ifndef _WIN32
// An interrupt that is pending while a spool is put in place waits for it: the file then
// holds all of the new text, and the process ends by the interrupt after it, with a named
// spool removed. Each in a process of its own, which the interrupt ends; once by a rename,
// once by a copy into a file with two names.
TEST_F(SpoolTest, AnInterruptPendingWhileTheSpoolIsPutInPlaceWaitsForTheWholeOfIt) {
  const std::string new_text(1 << 20, 'n');
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "copied in" : "renamed");
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    std::string target = make_file("out.txt", "old text\n");
    if (linked) std::filesystem::create_hard_link(target, directory_ / "other.txt");
    EXPECT_EXIT(
        {
          auto opened = open_destination(target, false);
          auto made = spool_holding(target, new_text);
          // A named file that the handler removes: the other spool of a run with a map.
          std::string other = make_file(".out.map.a1b2c3.tmp", "{}\n");
          if (!opened || !made) std::_Exit(3);
          remove_at_fatal_signal(other);
          // Pending from before the spool is put in place, and through it.
          sigset_t interrupt;
          sigemptyset(&interrupt);
          sigaddset(&interrupt, SIGINT);
          sigprocmask(SIG_BLOCK, &interrupt, nullptr);
          ::raise(SIGINT);
          if (made->put_in_place(opened->opened, false, false).error != 0) std::_Exit(4);
          made->discard();
          sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    std::string held = contents_of(target);
    EXPECT_TRUE(held == new_text) << "the file holds " << held.size()
                                  << " bytes: " << held.substr(0, 16);
    // Left: the output (and its other name); neither spool.
    EXPECT_EQ(entries(), linked ? 2 : 1);
  }
}
#endif

TEST_F(SpoolTest, CopyingIntoAFileKeepsItAndCutsOrAppends) {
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
    auto made = spool_holding(target, "new\n");
    ASSERT_TRUE(opened && made);
    EXPECT_EQ(copy_into(made->opened(), opened->opened, each.append,
                        static_cast<std::int64_t>(each.before.size())),
              0);
    opened->opened.close();
    EXPECT_EQ(made->discard(), 0);
    EXPECT_EQ(contents_of(target), each.after) << each.before;
    EXPECT_EQ(identity_of(target), identity);
  }
  EXPECT_EQ(entries(), 1);
}

// The room is reserved without a byte of the file changed: a copy that then fails, or a run
// killed before it, leaves the file as it was. Its length stays too, but on Windows, where
// the system may keep no room apart from the length (wine), and zeros then take the room.
TEST_F(SpoolTest, ReservingRoomChangesNoByteOfTheFile) {
  struct room_case {
    std::string_view before;
    bool append;
    std::int64_t offset;
    std::int64_t size;
  };
  const std::string long_text(300000, 'o');
  const room_case cases[] = {
      {"old\n", false, 0, 1 << 20}, {long_text, false, 0, 1000}, {"old\n", true, 4, 1 << 20},
      {"", false, 0, 5000},         {"old\n", false, 0, 0},
  };
  for (const room_case& each : cases) {
    std::string target = make_file("out.txt", std::string(each.before));
    auto opened = open_destination(target, each.append);
    ASSERT_TRUE(opened);
    EXPECT_EQ(reserve_room(opened->opened, each.offset, each.size), 0);
    opened->opened.close();
    std::string after = contents_of(target);
    EXPECT_EQ(after.substr(0, each.before.size()), each.before) << each.size;
#ifdef _WIN32
    std::size_t reserved_end =
        std::max(each.before.size(), static_cast<std::size_t>(each.offset + each.size));
    EXPECT_TRUE(after.size() == each.before.size() || after.size() == reserved_end)
        << after.size() << " bytes for " << each.size;
    EXPECT_EQ(after.find_first_not_of('\0', each.before.size()), std::string::npos);
#else
    EXPECT_EQ(after.size(), each.before.size()) << each.size;
#endif
  }
}

}  // namespace
}  // namespace splyx::platform
