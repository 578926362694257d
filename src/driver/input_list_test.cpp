#include "driver/input_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/listed_name.h"

namespace splyx {
namespace {

// The names of `text` when it arrives in pieces of `piece_size` bytes.
std::vector<std::string> names_of(std::string_view text, std::size_t piece_size,
                                  char separator = '\n') {
  std::vector<std::string> names;
  name_taker take = [&](std::string_view name) { names.emplace_back(name); };
  name_list_splitter splitter(separator);
  for (std::size_t at = 0; at < text.size(); at += piece_size) {
    splitter.add(text.substr(at, piece_size), take);
  }
  splitter.finish(take);
  return names;
}

struct list_case {
  std::string_view text;
  std::vector<std::string> names;
};

TEST(InputListTest, OneNameALineBlankLinesSkipped) {
  const list_case cases[] = {
      {"a.txt\nb c.txt\n", {"a.txt", "b c.txt"}},
      {"a.txt\r\nb.txt\r\n", {"a.txt", "b.txt"}},
      {"\n\r\na.txt\n\n\nb.txt", {"a.txt", "b.txt"}},
      {"last\r", {"last"}},
      {"", {}},
      // Spaces and tabs are part of a name; only one carriage return before the line feed
      // belongs to the line end.
      {" a \t\nb\r\r\n", {" a \t", "b\r"}},
  };
  for (const list_case& test : cases) {
    for (std::size_t piece_size : {1, 2, 3, 1000}) {
      SCOPED_TRACE(std::string(test.text) + " in pieces of " + std::to_string(piece_size));
      EXPECT_EQ(names_of(test.text, piece_size), test.names);
    }
  }
}

TEST(InputListTest, NamesSeparatedByNulBytes) {
  using namespace std::string_view_literals;
  const list_case cases[] = {
      {"a.txt\0b c.txt\0"sv, {"a.txt", "b c.txt"}},
      // A last name without a NUL counts; empty names are skipped wherever they stand.
      {"\0\0a\0\0\0b"sv, {"a", "b"}},
      {"\0"sv, {}},
      // Line feeds and carriage returns are part of a name here.
      {"line\nfeed\0cr\r\0\r\n\0"sv, {"line\nfeed", "cr\r", "\r\n"}},
  };
  for (const list_case& test : cases) {
    for (std::size_t piece_size : {1, 2, 3, 1000}) {
      SCOPED_TRACE(testing::PrintToString(std::string(test.text)) + " in pieces of " +
                   std::to_string(piece_size));
      EXPECT_EQ(names_of(test.text, piece_size, '\0'), test.names);
    }
  }
}

// The UTF-8 text that `bytes` gives when they arrive in pieces of `piece_size` bytes, in a
// list whose names end with `separator`.
std::string decoded(std::string_view bytes, std::size_t piece_size, char separator = '\n') {
  list_decoder decoder(separator);
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
    text += decoder.add(bytes.substr(at, piece_size));
  }
  return text + decoder.finish();
}

TEST(InputListTest, ListsAreReadInTheEncodingTheirMarkShows) {
  using namespace std::string_literals;
  struct encoding_case {
    std::string bytes;
    std::string text;
  };
  // A list without a mark: UTF-16 where the platform reads such lists so, and its bytes as
  // they stand elsewhere.
  const auto unmarked_utf16 = [](std::string bytes, std::string text) {
    return encoding_case{bytes, platform::lists_may_be_unmarked_utf16 ? std::move(text) : bytes};
  };
  const encoding_case cases[] = {
      {"a.txt\r\nb.txt\r\n", "a.txt\r\nb.txt\r\n"},
      // A UTF-8 mark goes; one later in the list is part of a name.
      {"\xEF\xBB\xBF"
       "a.txt\n\xEF\xBB\xBF"
       "b\n",
       "a.txt\n\xEF\xBB\xBF"
       "b\n"},
      // UTF-16 with its mark, either way round, with a character beyond the first plane
      // (U+1F600, a pair of surrogates) and one of two bytes in UTF-8 (U+00E9).
      {"\xFF\xFE"
       "a\0\xE9\0=\xD8\0\xDE\r\0\n\0"s,
       "a\xC3\xA9\xF0\x9F\x98\x80\r\n"},
      {"\xFE\xFF"
       "\0a\0\xE9\xD8=\xDE\0\0\r\0\n"s,
       "a\xC3\xA9\xF0\x9F\x98\x80\r\n"},
      // NUL separators in UTF-16 are two zero bytes.
      {"\xFF\xFE"
       "a\0\0\0b\0\0\0"s,
       "a\0b\0"s},
      // A unit cut off at the end, and a lone surrogate, are U+FFFD.
      {"\xFF\xFE"
       "a\0b"s,
       "a\xEF\xBF\xBD"},
      {"\xFF\xFE"
       "=\xD8"
       "a\0"s,
       "\xEF\xBF\xBD"
       "a"},
      // Without a mark, as "cmd /u" writes a list on Windows: UTF-16 little endian when every
      // second byte of the first line is a NUL, and no other byte of it is; a last line
      // without its end, or an empty first line, as well. Elsewhere the bytes as they are.
      unmarked_utf16("c\0a\0f\0\xE9\0\r\0\n\0b\0\n\0"s, "caf\xC3\xA9\r\nb\n"),
      unmarked_utf16("a\0b\0"s, "ab"),
      unmarked_utf16("\n\0a\0"s, "\na"),
      {"a\0b\n"s, "a\0b\n"s},
      {"ab\0\0"s, "ab\0\0"s},
      {"a\0\0\0\n\0"s, "a\0\0\0\n\0"s},
      // The start of a mark alone, or a list too short for one, stays as it is.
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xFF", "\xFF"},
      {"", ""},
  };
  for (const encoding_case& each : cases) {
    for (std::size_t piece_size = 1; piece_size <= each.bytes.size() + 1; ++piece_size) {
      EXPECT_EQ(decoded(each.bytes, piece_size), each.text)
          << "pieces of " << piece_size << " of a list of " << each.bytes.size() << " bytes";
    }
  }
}

TEST(InputListTest, NulSeparatedListsWithoutAMarkAreNeverUtf16) {
  using namespace std::string_literals;
  // Names of one character each have a NUL in every second byte.
  for (std::size_t piece_size : {1, 2, 5}) {
    EXPECT_EQ(decoded("a\0b\0"s, piece_size, '\0'), "a\0b\0"s);
  }
}

}  // namespace
}  // namespace splyx
