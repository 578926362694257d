#include "driver/input_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace splyx
