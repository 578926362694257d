#include "definitions/macro_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace splyx {
namespace {

TEST(MacroTableTest, FindsEveryDefinitionThroughGrowthAndRedefinition) {
  macro_table table;
  EXPECT_EQ(table.find("A"), nullptr);
  for (int i = 0; i < 5000; ++i)
    table.define("m" + std::to_string(i), "v" + std::to_string(i));
  // Redefinitions replace the text: one that made a record beside the old one would leave
  // the old text found, since a lookup stops at the first record of the name. Nor do they
  // count as new entries, which would make the table grow, however many there are: the
  // records stay where they were.
  const auto first_place = reinterpret_cast<std::uintptr_t>(table.find("m0"));
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 5000; i += 7)
      table.define("m" + std::to_string(i), "w" + std::to_string(i));
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.find("m0")), first_place);
  for (int i = 0; i < 5000; ++i) {
    const macro_def* found = table.find("m" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->name(), "m" + std::to_string(i));
    EXPECT_EQ(found->text(), (i % 7 == 0 ? "w" : "v") + std::to_string(i));
  }
  // Names are compared whole and byte for byte.
  EXPECT_EQ(table.find("m"), nullptr);
  EXPECT_EQ(table.find("m12 "), nullptr);
  EXPECT_EQ(table.find("M12"), nullptr);
  EXPECT_EQ(table.find(std::string("m12\0", 4)), nullptr);
  table.define("m12", "again");
  EXPECT_EQ(table.find("m12")->text(), "again");
}

// A name of `size` bytes, told apart from the others of that size by its last byte and
// holding bytes that a text comparison could stop at.
std::string name_of(std::size_t size, char last) {
  std::string name(size, 'n');
  if (size > 2) name[size / 2] = '\0';
  if (size > 3) name[1] = '\xff';
  name.back() = last;
  return name;
}

TEST(MacroTableTest, KeepsNamesAndTextsOfEverySizeAroundWhatFitsInline) {
  // Names up to 16 bytes stay in the record when the text does not; name and text together
  // up to 24 bytes both do. The sizes straddle both limits, and names beyond any.
  const std::size_t name_sizes[] = {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 50, 300};
  const std::size_t text_sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 22, 23, 24, 25, 200};
  macro_table table;
  std::vector<std::pair<std::string, std::string>> defined;
  char last = 'a';
  for (std::size_t name_size : name_sizes) {
    for (std::size_t text_size : text_sizes) {
      std::string name = name_of(name_size, last);
      std::string text(text_size, static_cast<char>('A' + text_size % 26));
      if (!text.empty()) text[0] = '\0';
      table.define(name, text);
      defined.emplace_back(name, text);
      last = last == 'z' ? 'a' : static_cast<char>(last + 1);
    }
  }
  for (const auto& [name, text] : defined) {
    const macro_def* found = table.find(name);
    ASSERT_NE(found, nullptr) << name.size() << " " << text.size();
    EXPECT_EQ(found->name(), name) << name.size() << " " << text.size();
    EXPECT_EQ(found->text(), text) << name.size() << " " << text.size();
    EXPECT_EQ(found->text_to_scan(), nullptr);
    // One byte short or long is another name.
    EXPECT_NE(table.find(std::string_view(name).substr(0, name.size() - 1)), found);
    EXPECT_EQ(table.find(name + "x"), nullptr);
  }
}

// The key of the first `size` bytes of `bytes`, which go on past them.
name_key short_key(std::string_view bytes, std::size_t size) {
  return macro_table::key_of(bytes.data(), size);
}

// Definitions of names and texts of every size, through the growth of the records and of the
// arena's windows, and redefinitions of another size among them.
TEST(MacroTableTest, DefinitionsKeepEveryNameAndTextThroughGrowth) {
  const std::size_t name_sizes[] = {1, 2, 7, 8, 9, 15, 16, 17, 24, 25, 49};
  const std::size_t text_sizes[] = {0, 1, 7, 8, 9, 16, 17, 31, 32, 33, 60};
  macro_table table;
  std::unordered_map<std::string, std::string> defined;
  const auto define = [&](const std::string& name, const std::string& text) {
    table.define(name, text);
    defined[name] = text;
  };
  const auto name_of = [&](int i) {
    std::size_t size = name_sizes[static_cast<std::size_t>(i) % std::size(name_sizes)];
    std::string number = std::to_string(i);
    return std::string(size > number.size() ? size - number.size() : 0, 'n') + number;
  };
  // Past a hundred and fifty thousand definitions, some three windows of the arena and
  // records that grow a dozen times; every tenth name is defined again, of another size.
  for (int i = 0; i < 150000; ++i) {
    std::size_t text_size = text_sizes[static_cast<std::size_t>(i) / 3 % std::size(text_sizes)];
    define(name_of(i), std::string(text_size, static_cast<char>('A' + i % 26)));
    if (i % 10 == 9) define(name_of(i - 5), "again " + std::to_string(i));
  }
  for (const auto& [name, text] : defined) {
    const macro_def* found = table.find(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->name(), name);
    EXPECT_EQ(found->text(), text) << name;
    EXPECT_EQ(found->text_to_scan(), nullptr) << name;
  }
  EXPECT_EQ(table.find("n"), nullptr);
  EXPECT_EQ(table.find(std::string(49, 'n')), nullptr);
}

// The lookup from one word finds what the lookup by name finds, for every short size, with
// the name's record anywhere in its run of records and bytes of any value after the name.
TEST(MacroTableTest, LookupFromAWordFindsWhatLookupByNameFinds) {
  macro_table table;
  std::vector<std::string> names;
  for (std::size_t size = 1; size <= 8; ++size) {
    for (char last = 'a'; last <= 'z'; ++last)
      names.push_back(name_of(size, last));
  }
  // Enough others that runs of records form.
  for (int i = 0; i < 3000; ++i)
    names.push_back("o" + std::to_string(i));
  for (const std::string& name : names)
    table.define(name, "text of " + name);
  const macro_table& lookup = table;
  for (const std::string& name : names) {
    // Every name here is short: none may pass the checks by being left out.
    ASSERT_LE(name.size(), 8u) << name;
    for (char after : {'\0', '%', '\xff'}) {
      std::string window = name + std::string(8, after);
      const macro_def* found = lookup.find(short_key(window, name.size()));
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found, table.find(name)) << name;
    }
    // A name one byte shorter, or with another last byte, is another name.
    std::string window = name + "zzzzzzzz";
    if (name.size() > 1) {
      EXPECT_EQ(lookup.find(short_key(window, name.size() - 1)),
                table.find(std::string_view(name).substr(0, name.size() - 1)))
          << name;
    }
    window[name.size() - 1] = 'A';
    EXPECT_EQ(lookup.find(short_key(window, name.size())), nullptr) << name;
  }
  // A table where nothing was ever defined has no records to look up in.
  EXPECT_EQ(macro_table().find(short_key("a%%%%%%%%", 1)), nullptr);
}

// Keys of every name length that can be invoked, 1 to 49 bytes, find what lookup by name
// finds, and a name that differs in its last byte alone, or is one byte shorter, is another.
TEST(MacroTableTest, LookupFromAKeyFindsNamesOfEveryLength) {
  macro_table table;
  std::vector<std::string> names;
  for (std::size_t size = 1; size <= 49; ++size) {
    for (char last : {'a', 'b', '\0'})
      names.push_back(name_of(size, last));
  }
  for (int i = 0; i < 3000; ++i)
    names.push_back("other name " + std::to_string(i));
  for (const std::string& name : names)
    table.define(name, "text of " + name);
  const macro_table& lookup = table;
  for (const std::string& name : names) {
    std::string window = name + std::string(8, '%');
    const macro_def* found = lookup.find(short_key(window, name.size()));
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found, table.find(name)) << name;
    EXPECT_EQ(found->text(), "text of " + name);
    // The test of a text's size that the run of invocations makes, as long as it may be,
    // and none longer.
    const auto text_size = static_cast<std::uint32_t>(found->text().size());
    EXPECT_TRUE(found->holds_text_of_at_most(text_size)) << name;
    EXPECT_FALSE(found->holds_text_of_at_most(text_size - 1)) << name;
    window[name.size() - 1] = 'z';
    EXPECT_EQ(lookup.find(short_key(window, name.size())), nullptr) << name;
    if (name.size() > 1) {
      EXPECT_EQ(lookup.find(short_key(window, name.size() - 1)),
                table.find(std::string_view(name).substr(0, name.size() - 1)))
          << name;
    }
  }
}

// Names of more than eight bytes that differ in one byte alone, wherever it stands, spread
// over the table as short ones do.
// Redefinitions of every kind keep the last text of each name, through the gathering of
// what they leave behind in the arena.
TEST(MacroTableTest, RedefinitionsKeepTheLastOfEachName) {
  macro_table table;
  const auto text_of = [&](std::string_view name) {
    const macro_def* found = table.find(name);
    return found == nullptr ? std::string("(none)") : std::string(found->text());
  };
  table.define("a", "1");
  table.define("long name of many bytes", "2");
  table.define("a", "3");
  table.define("long name of many bytes", "4");
  table.define("b", "%DATE%");
  EXPECT_EQ(text_of("a"), "3");
  EXPECT_EQ(text_of("long name of many bytes"), "4");
  EXPECT_NE(table.find("b")->text_to_scan(), nullptr);
  // A plain text over one kept for scanning, and one to scan over a plain one.
  table.define("b", "5");
  EXPECT_EQ(text_of("b"), "5");
  EXPECT_EQ(table.find("b")->text_to_scan(), nullptr);
  table.define("a", "7 %M,b%");
  EXPECT_EQ(text_of("a"), "7 %M,b%");
  // One name defined over and over, alternately short and long, leaves its old texts behind
  // until the arena gathers them: the last text holds, and the others are all kept.
  const std::string long_text(5000, 'v');
  for (int i = 0; i < 3000; ++i)
    table.define("again", i % 2 == 0 ? "text " + std::to_string(i) : long_text);
  table.define("again", "text last");
  EXPECT_EQ(text_of("again"), "text last");
  EXPECT_EQ(text_of("a"), "7 %M,b%");
  EXPECT_EQ(text_of("b"), "5");
  EXPECT_EQ(text_of("long name of many bytes"), "4");
  EXPECT_EQ(text_of("d"), "(none)");
  EXPECT_EQ(table.size(), 4u);
}

TEST(MacroTableTest, LongNamesThatDifferInOneByteSpreadOverTheTable) {
  constexpr std::uint32_t places = 256;
  // Around every size where the words of the hash are taken otherwise.
  for (std::size_t size : {9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40, 41, 48, 49, 64}) {
    for (std::size_t at = 0; at < size; ++at) {
      std::vector<bool> taken(places);
      std::size_t distinct = 0;
      for (int byte = 0; byte < 256; ++byte) {
        std::string name(size, 'm');
        name[at] = static_cast<char>(byte);
        std::uint32_t place = short_key(name, size).hash % places;
        if (!taken[place]) ++distinct;
        taken[place] = true;
      }
      EXPECT_GT(distinct, 128u) << "size " << size << ", byte " << at;
    }
  }
}

// Redefinitions that change a text's size leave the old texts behind in the arena, which is
// gathered again now and then: through many of them every macro keeps its newest text, and a
// scan's share of a text to scan stays as it was.
TEST(MacroTableTest, RedefinitionsOfEverySizeKeepTheNewestText) {
  macro_table table;
  for (int i = 0; i < 100; ++i)
    table.define("kept" + std::to_string(i), "kept text " + std::to_string(i));
  table.define("scanned", "[%M,kept1%]");
  auto scanned = table.find("scanned")->text_to_scan();
  for (int round = 0; round < 20000; ++round) {
    std::string text(static_cast<std::size_t>(round % 300), static_cast<char>('a' + round % 26));
    table.define("again", text);
    if (round % 1000 == 0) table.define("scanned", "%DATE% " + std::to_string(round));
    ASSERT_EQ(table.find("again")->text(), text) << round;
  }
  EXPECT_EQ(*scanned, "[%M,kept1%]");
  EXPECT_EQ(table.find("scanned")->text(), "%DATE% 19000");
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(table.find("kept" + std::to_string(i))->text(), "kept text " + std::to_string(i));
}

// Names that differ in one byte alone, wherever it stands, start their lookups at places
// spread over the table: a hash that left a byte out would put them all in one run of
// records, and each lookup would walk it.
TEST(MacroTableTest, ShortNamesThatDifferInOneByteSpreadOverTheTable) {
  constexpr std::uint32_t places = 256;
  for (std::size_t size : {1, 3, 6, 7, 8}) {
    for (std::size_t at = 0; at < size; ++at) {
      std::vector<bool> taken(places);
      std::size_t distinct = 0;
      for (int byte = 0; byte < 256; ++byte) {
        std::string name(8, '\0');
        name.replace(0, size, std::string(size, 'm'));
        name[at] = static_cast<char>(byte);
        std::uint32_t place = short_key(name, size).hash % places;
        if (!taken[place]) ++distinct;
        taken[place] = true;
      }
      // 256 names thrown at 256 places at random fill about 162 of them.
      EXPECT_GT(distinct, 128u) << "size " << size << ", byte " << at;
    }
  }
}

// Names that count up, as generated ones do, fill the table as names at random would: each
// goes in a record or two from where its lookup begins. Taken from bits that the last digits
// barely reach, their places once formed runs that every insert walked several records of.
TEST(MacroTableTest, NamesThatCountUpSpreadOverTheTable) {
  constexpr std::size_t count = 1 << 16;
  // A quarter full, as the table is after it grows: it grows before it is half full.
  constexpr std::size_t places = 4 * count;
  // A prefix, and the number in so many digits.
  const std::pair<std::string, std::size_t> forms[] = {
      {"d", 7}, {"m_", 5}, {"counted ", 8}, {"a name that counts ", 13}};
  for (const auto& [prefix, digits] : forms) {
    std::vector<bool> taken(places);
    std::size_t steps = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string number = std::to_string(i);
      // Followed by more text, as a key's name is.
      const std::string name = prefix + std::string(digits - number.size(), '0') + number;
      const std::string window = name + "%%%%%%%%";
      std::size_t at = short_key(window, name.size()).hash % places;
      for (; taken[at]; at = (at + 1) % places)
        ++steps;
      taken[at] = true;
    }
    // At random, an insert walks some 0.4 records; in runs, three and more.
    EXPECT_LT(static_cast<double>(steps) / count, 1.0) << prefix;
  }
}

TEST(MacroTableTest, RedefinitionMovesTheTextInAndOutOfTheRecord) {
  const std::string long_text(100, 'L');
  const std::string long_name(40, 'N');
  for (const std::string& name : {std::string("short"), long_name}) {
    macro_table table;
    // Short, long, short again, a text to scan, short: each replaces the last.
    const std::string texts[] = {"tiny",
                                 long_text,
                                 "",
                                 "on %DATE%",
                                 "x",
                                 long_text + "%M,a%",
                                 std::string(24 - std::min<std::size_t>(name.size(), 24), 's')};
    for (const std::string& text : texts) {
      table.define(name, text);
      const macro_def* found = table.find(name);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->name(), name);
      EXPECT_EQ(found->text(), text);
      bool to_scan = text.find('%') != std::string::npos;
      EXPECT_EQ(found->text_to_scan() != nullptr, to_scan) << text;
      if (to_scan) {
        EXPECT_EQ(*found->text_to_scan(), text);
      }
    }
  }
}

TEST(MacroTableTest, OnlyTextsWithAKeywordAreScanned) {
  macro_table table;
  table.define("plain", "100% plain, %D, %M");
  table.define("date", "on %DATE%");
  table.define("empty", "");
  EXPECT_EQ(table.find("plain")->text_to_scan(), nullptr);
  EXPECT_EQ(table.find("plain")->text(), "100% plain, %D, %M");
  EXPECT_EQ(table.find("empty")->text_to_scan(), nullptr);
  ASSERT_NE(table.find("date")->text_to_scan(), nullptr);
  EXPECT_EQ(*table.find("date")->text_to_scan(), "on %DATE%");
  EXPECT_EQ(table.find("date")->text(), "on %DATE%");
}

TEST(MacroTableTest, AScanKeepsItsTextWhenTheMacroIsRedefined) {
  macro_table table;
  table.define("A", "[%M,B%]");
  auto scanned = table.find("A")->text_to_scan();
  // Redefined with a text that fits the record, then with another to scan, and the table
  // grown under it: the scan's share stays as it was.
  table.define("A", "short");
  EXPECT_EQ(*scanned, "[%M,B%]");
  table.define("A", "new %DATE%");
  for (int i = 0; i < 1000; ++i)
    table.define("g" + std::to_string(i), "%M,A%");
  EXPECT_EQ(*scanned, "[%M,B%]");
  EXPECT_EQ(*table.find("A")->text_to_scan(), "new %DATE%");
}

// A lookup begun ahead of finishing it stops at the first record of the name's hash: for two
// names of the same hash, the later one's stops at the earlier one's record, and finishing
// it must still find its own text, as must names that are not defined.
TEST(MacroTableTest, ALookupBegunAheadFindsNamesOfTheSameHash) {
  // Names of eight bytes and less, compared as a word, and longer ones.
  for (const std::string prefix : {"h", "same hash "}) {
    // Two names of the same hash, among enough that two share one.
    std::unordered_map<std::uint32_t, std::string> by_hash;
    std::string first;
    std::string second;
    for (int count = 0; second.empty(); ++count) {
      std::string name = prefix + std::to_string(count);
      auto [at, added] = by_hash.emplace(short_key(name + "%%%%%%%%", name.size()).hash, name);
      if (!added) {
        first = at->second;
        second = name;
      }
    }
    SCOPED_TRACE(first + " and " + second);
    macro_table table;
    for (int i = 0; i < 1000; ++i)
      table.define("other " + std::to_string(i), "other text " + std::to_string(i));
    table.define(first, "first text");
    table.define(second, "second text");
    for (const std::string& name : {first, second, std::string("other 5"), std::string("none")}) {
      // A key points into the text that holds its name.
      const std::string window = name + "%%%%%%%%";
      EXPECT_EQ(table.find(short_key(window, name.size())), table.find(name)) << name;
    }
    const macro_def* found = table.find(short_key(second + "%%%%%%%%", second.size()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text(), "second text");
  }
}

}  // namespace
}  // namespace splyx
