#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace splyx::platform {
namespace {

struct conversion_case {
  std::string utf8;
  std::wstring utf16;
};

TEST(UnicodeTest, WellFormedTextConvertsBothWays) {
  const conversion_case cases[] = {
      {"", L""},
      {"plain.txt", L"plain.txt"},
      {"caf\xC3\xA9", {L'c', L'a', L'f', wchar_t(0xE9)}},
      {"\xE2\x82\xAC", {wchar_t(0x20AC)}},                       // three bytes
      {"\xEF\xBF\xBF", {wchar_t(0xFFFF)}},                       // the last of the BMP
      {"\xF0\x9F\x98\x80", {wchar_t(0xD83D), wchar_t(0xDE00)}},  // a surrogate pair
      {"\xF4\x8F\xBF\xBF", {wchar_t(0xDBFF), wchar_t(0xDFFF)}},  // U+10FFFF
      {"\xE4\xB8\xAD/\xF0\x90\x80\x80", {wchar_t(0x4E2D), L'/', wchar_t(0xD800), wchar_t(0xDC00)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
    EXPECT_TRUE(is_valid_utf8(c.utf8)) << c.utf8;
  }
}

TEST(UnicodeTest, EachIllFormedSubsequenceOfUtf8BecomesOneReplacement) {
  constexpr wchar_t r = 0xFFFD;
  const conversion_case cases[] = {
      {"\x80", {r}},                       // a continuation byte alone
      {"a\xC3", {L'a', r}},                // cut off at the end
      {"\xE2\x82x", {r, L'x'}},            // cut off before a new character
      {"\xF0\x9F\x98", {r}},               // three bytes of four
      {"\xC0\xAF", {r, r}},                // an overlong "/": C0 never begins one
      {"\xE0\x80\xAF", {r, r, r}},         // overlong in three bytes
      {"\xED\xA0\x80", {r, r, r}},         // an encoded surrogate
      {"\xF4\x90\x80\x80", {r, r, r, r}},  // above U+10FFFF
      {"\xF5\x80", {r, r}},                // a byte that is never a lead
      {"caf\xE9.txt", {L'c', L'a', L'f', r, L'.', L't', L'x', L't'}},  // Windows-1252
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_FALSE(is_valid_utf8(c.utf8)) << c.utf8;
  }
}

TEST(UnicodeTest, UnpairedSurrogatesBecomeReplacements) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(utf16_to_utf8(std::wstring{wchar_t(0xD83D), L'a'}), r + "a");  // a high one alone
  EXPECT_EQ(utf16_to_utf8(std::wstring{L'a', wchar_t(0xDE00)}), "a" + r);  // a low one alone
  EXPECT_EQ(utf16_to_utf8(std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}),
            r + r);                                            // in the wrong order
  EXPECT_EQ(utf16_to_utf8(std::wstring{wchar_t(0xD83D)}), r);  // a high one at the end
}

TEST(UnicodeTest, CharactersCountTheirBytesAndUtf16UnitsAndGiveTheirCodePoints) {
  struct character_case {
    std::string text;
    std::size_t position;
    std::size_t bytes;
    std::size_t units;
    char32_t code_point;
  };
  const character_case cases[] = {
      {"a", 0, 1, 1, U'a'},
      {"x\xC3\xA9", 1, 2, 1, 0xE9},            // two bytes
      {"\xE2\x82\xAC!", 0, 3, 1, 0x20AC},      // three bytes
      {"\xF0\x9F\x98\x80", 0, 4, 2, 0x1F600},  // above U+FFFF: a surrogate pair
      // Each byte of an ill-formed sequence is a character of its own, even where the
      // sequence could still have begun a valid one (the maximal subpart is not one unit).
      {"\xE2\x82"
       "a",
       0, 1, 1, 0xFFFD},
      {"\xE2\x82"
       "a",
       1, 1, 1, 0xFFFD},
      {"\xE2\x82", 0, 1, 1, 0xFFFD},          // cut at the end of the text
      {"\xC0\xAF", 0, 1, 1, 0xFFFD},          // overlong
      {"\xED\xA0\x80", 0, 1, 1, 0xFFFD},      // an encoded surrogate
      {"\xF4\x90\x80\x80", 0, 1, 1, 0xFFFD},  // above U+10FFFF
      {"\xFF", 0, 1, 1, 0xFFFD},
  };
  for (const auto& c : cases) {
    utf8_character character = utf8_character_at(c.text, c.position);
    EXPECT_EQ(character.bytes, c.bytes) << c.text << " at " << c.position;
    EXPECT_EQ(character.units, c.units) << c.text << " at " << c.position;
    EXPECT_EQ(character.code_point, c.code_point) << c.text << " at " << c.position;
  }
}

TEST(UnicodeTest, NamesFromFilesThatAreUtf8StayAsTheyAre) {
  for (std::string name : {"", "plain.txt", "caf\xC3\xA9.txt", "\xE6\x97\xA5\\\xE6\x9C\xAC.txt"}) {
    EXPECT_EQ(name_from_file_text(name), name);
  }
}

TEST(UnicodeTest, NamesFromFilesInALegacyEncodingComeFromTheAnsiCodePage) {
#ifdef _WIN32
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  EXPECT_EQ(name_from_file_text("caf\xE9.txt"), "caf\xC3\xA9.txt");
  EXPECT_EQ(name_from_file_text("\x80 \xE9t\xE9"), "\xE2\x82\xAC \xC3\xA9t\xC3\xA9");
#else
  // A POSIX file name is bytes: whatever the file holds is the name.
  EXPECT_EQ(name_from_file_text("caf\xE9.txt"), "caf\xE9.txt");
#endif
}

#ifdef _WIN32
TEST(UnicodeTest, LongPathsTakeTheFormWithoutALengthLimit) {
  EXPECT_EQ(system_path("C:\\short\\caf\xC3\xA9.txt"), L"C:\\short\\caf\u00e9.txt");
  std::string folder(300, 'd');
  EXPECT_EQ(system_path("C:\\" + folder + "/x.txt"),
            L"\\\\?\\C:\\" + std::wstring(300, L'd') + L"\\x.txt");
  EXPECT_EQ(system_path("\\\\server\\share\\" + folder),
            L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'd'));
  // A relative name is made full from the working directory.
  std::wstring relative = system_path(folder + "\\..\\" + folder + "\\x.txt");
  EXPECT_TRUE(relative.starts_with(L"\\\\?\\")) << utf16_to_utf8(relative);
  EXPECT_TRUE(relative.ends_with(L"\\" + std::wstring(300, L'd') + L"\\x.txt"));
  EXPECT_EQ(relative.find(L".."), std::wstring::npos);
}

// The working directory `directory` while it lives, and the one before it again at its end.
class working_directory {
 public:
  explicit working_directory(const std::wstring& directory) {
    DWORD length = GetCurrentDirectoryW(0, nullptr);
    previous_.resize(length);
    previous_.resize(GetCurrentDirectoryW(length, previous_.data()));
    changed_ = SetCurrentDirectoryW(directory.c_str()) != 0;
  }
  ~working_directory() { SetCurrentDirectoryW(previous_.c_str()); }
  working_directory(const working_directory&) = delete;
  working_directory& operator=(const working_directory&) = delete;
  bool changed() const { return changed_; }

 private:
  std::wstring previous_;
  bool changed_ = false;
};

// What the system limits is the full path: a relative name of 210 characters from a folder of
// 84 reaches it as 295 (wine sets no limit; Windows does, unless the registry lifts it).
TEST(UnicodeTest, AShortNameInADeepFolderTakesTheFormWithoutALengthLimit) {
  std::wstring base = std::filesystem::temp_directory_path().wstring();
  if (base.ends_with(L'\\')) base.pop_back();
  std::wstring stem = base + L"\\splyx_" + std::to_wstring(GetCurrentProcessId()) + L"_";
  ASSERT_LT(stem.size(), 84u) << "the temporary folder is too deep already";
  std::wstring folder = stem + std::wstring(84 - stem.size(), L'f');
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  {
    working_directory in(folder);
    ASSERT_TRUE(in.changed());
    std::string name = std::string(206, 'n') + ".txt";
    EXPECT_EQ(system_path(name), L"\\\\?\\" + folder + L"\\" + utf8_to_utf16(name));
    // A name whose full path fits stays as it was given.
    EXPECT_EQ(system_path("short.txt"), L"short.txt");
    EXPECT_EQ(system_path(std::string(150, 'n')), std::wstring(150, L'n'));
  }
  RemoveDirectoryW(folder.c_str());
}
#endif

}  // namespace
}  // namespace splyx::platform
