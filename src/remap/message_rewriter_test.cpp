#include "remap/message_rewriter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_names.h"
#include "remap/map_reader.h"
#include "remap/output_names.h"

namespace splyx::remap {
namespace {

// Of the output build/out.txt, which does not exist here (a map of the working folder), nor
// do its sources, so that columns count as bytes: line 1 from a.txt, its column 6 on from a.txt:3:4
// in a macro; line 2 from standard input; line 3 from text with no source from column 3; line 4
// from nothing.
source_map small_map() {
  return parse_source_map(R"({"mappings":"AAAA,KAEGA;ACFH;E;","sources":["a.txt","-"],)"
                          R"("names":["in macro v"],"version":3,"file":"build/out.txt"})");
}

struct rewrite_case {
  std::string line;
  std::string expected;
};

template <std::size_t N>
void check_all(const rewrite_case (&cases)[N], bool chain) {
  source_map map = small_map();
  origin_finder origins(map, "", column_unit::bytes);
  message_rewriter rewriter(origins, output_names(*map.file, ""), chain);
  for (const rewrite_case& c : cases) {
    std::string out = "kept|";
    rewriter.rewrite(c.line, out);
    EXPECT_EQ(out, "kept|" + c.expected) << c.line;
  }
}

TEST(MessageRewriterTest, RewritesPlacesThatNameTheOutputAsAWholeName) {
  const rewrite_case cases[] = {
      // The full name, the last component and the name after "./", with a column and without
      // one, which stays without one.
      {"build/out.txt:1:3: error: x\n", "a.txt:1:3: error: x\n"},
      {"out.txt:1:3: error: x\n", "a.txt:1:3: error: x\n"},
      {"./build/out.txt:1:3: error: x\n", "a.txt:1:3: error: x\n"},
      {"out.txt:1: error\n", "a.txt:1: error\n"},
      {"out.txt:1:7\n", "a.txt:3:5\n"},  // column 7 is 1 byte into the macro's text
      {"out.txt:2:9 and build/out.txt:1:6, twice\r\n", "-:1:9 and a.txt:3:4, twice\r\n"},
      {"In file included from out.txt:1,\n", "In file included from a.txt:1,\n"},
      {"(out.txt:1) [out.txt:1:2] \"out.txt:1\" x=out.txt:1;",
       "(a.txt:1) [a.txt:1:2] "
       "\"a.txt:1\" x=a.txt:1;"},
      {"warning:out.txt:1:2:", "warning:a.txt:1:2:"},
      // Places outside the output, or whose text has no source, stay.
      {"out.txt:5:1: past the end\n", "out.txt:5:1: past the end\n"},
      {"out.txt:4:1: a line with no segment\n", "out.txt:4:1: a line with no segment\n"},
      {"out.txt:3:1 out.txt:3:3 no source\n", "out.txt:3:1 out.txt:3:3 no source\n"},
      {"out.txt:0:1 out.txt:1:0 from 1\n", "out.txt:0:1 out.txt:1:0 from 1\n"},
      {"out.txt:1234567890123456789:1\n", "out.txt:1234567890123456789:1\n"},
      // The name inside a longer word or path, or a number that goes on, is no place.
      {"about.txt:1:1 cout.txt:1 my-out.txt:1 other/out.txt:1 x_build/out.txt:1\n",
       "about.txt:1:1 cout.txt:1 my-out.txt:1 other/out.txt:1 x_build/out.txt:1\n"},
      {"out.txt:1x out.txt:1:2x out.txt.bak:1 out.txt: out.txt:a\n",
       "out.txt:1x out.txt:1:2x out.txt.bak:1 out.txt: out.txt:a\n"},
      // A line alone, then words: the line's first byte's line.
      {"out.txt:1:x out.txt:1: x\n", "a.txt:1:x a.txt:1: x\n"},
      {"out.txt:1:2-4: a range\n", "a.txt:1:2-4: a range\n"},
      {"no place at all, bytes \xFF\xFE stay\r", "no place at all, bytes \xFF\xFE stay\r"},
      {"", ""},
  };
  check_all(cases, false);
}

TEST(MessageRewriterTest, RewritesTheFormsOfMsvcAndPythonInTheirOwnForm) {
  const rewrite_case cases[] = {
      {"build/out.txt(1,3): error C2143: x\n", "a.txt(1,3): error C2143: x\n"},
      {"out.txt(1): warning\n", "a.txt(1): warning\n"},
      {"out.txt(1,7) and out.txt(2,9)\n", "a.txt(3,5) and -(1,9)\n"},
      {"  File \"build/out.txt\", line 1, in f\n", "  File \"a.txt\", line 1, in f\n"},
      {"  File \"out.txt\", line 2\n", "  File \"-\", line 1\n"},
      // Not places: cut off, not numbers, not the whole form, a number that goes on.
      {"out.txt(1,2 out.txt(x) out.txt(1;2) out.txt() out.txt(1,)\n",
       "out.txt(1,2 out.txt(x) out.txt(1;2) out.txt() out.txt(1,)\n"},
      {"File out.txt\", line 1 \"out.txt\", line 1x \"out.txt\",line 1\n",
       "File out.txt\", line 1 \"out.txt\", line 1x \"out.txt\",line 1\n"},
      {"\"my-out.txt\", line 1 \"out.txt\" line 1 out.txt\", line 1\n",
       "\"my-out.txt\", line 1 \"out.txt\" line 1 out.txt\", line 1\n"},
  };
  check_all(cases, false);
}

TEST(MessageRewriterTest, TellsWhereTheTextCameFromWhenAsked) {
  const rewrite_case cases[] = {
      {"out.txt:1:8: error\n", "a.txt:3:6 (in macro v): error\n"},
      {"out.txt(1,8): error\n", "a.txt(3,6) (in macro v): error\n"},
      {"File \"out.txt\", line 1, in f\n", "File \"a.txt\", line 1, in f\n"},
      {"out.txt:1:2: error\n", "a.txt:1:2: error\n"},  // a segment without a name
  };
  check_all(cases, true);
}

TEST(MessageRewriterTest, RewritesTheOutputNamedFromTheRoot) {
  source_map map = small_map();
  origin_finder origins(map, "", column_unit::bytes);
  message_rewriter rewriter(origins, output_names(*map.file, ""), false);
  std::string absolute = platform::absolute_name("build/out.txt");
  ASSERT_FALSE(absolute.empty());
  std::string out;
  rewriter.rewrite(absolute + ":1:6: x \"" + absolute + "\", line 2 /elsewhere/out.txt:1:6\n", out);
  EXPECT_EQ(out, "a.txt:3:4: x \"-\", line 1 /elsewhere/out.txt:1:6\n");
}

TEST(MessageRewriterTest, AnOutputNamedWithoutADirectoryIsOneName) {
  source_map map =
      parse_source_map(R"({"version":3,"file":"out.txt","sources":["a.txt"],"mappings":"AAAA"})");
  origin_finder origins(map, "", column_unit::bytes);
  message_rewriter rewriter(origins, output_names(*map.file, ""), false);
  std::string out;
  rewriter.rewrite("out.txt:1:4 /x/out.txt:1:4 out.txt:1:4\n", out);
  EXPECT_EQ(out, "a.txt:1:4 /x/out.txt:1:4 a.txt:1:4\n");
}

}  // namespace
}  // namespace splyx::remap
