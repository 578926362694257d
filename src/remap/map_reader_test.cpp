/*
 * Feeds whole maps, written as JSON literals, to parse_source_map. The first three tests check the
 * fields of the result: members in an unusual order, the joining of "sourceRoot" and the skipping
 * of a guard line. The last one runs a table of bad maps and compares the complete text of each
 * map_problem, so a change of wording in the reader, the JSON parser or the mappings decoder shows
 * up here.
 */
#include "remap/map_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace splyx::remap {
namespace {

TEST(SourceMapTest, ReadsWhatTheRemapNeedsInAnyOrder) {
  // "mappings" first, as splyx writes it; members of no use to the remap are passed over.
  source_map map = parse_source_map(
      R"({"mappings":"AAAA,ECAAA","x_other":[{"deep":[1]}],"names":["in macro ver"],)"
      R"("sources":["main.txt","sub/part.txt",null],"version":3,"file":"out.txt"})");
  EXPECT_EQ(map.file, "out.txt");
  ASSERT_EQ(map.sources.size(), 3u);
  EXPECT_EQ(map.sources[0], "main.txt");
  EXPECT_EQ(map.sources[1], "sub/part.txt");
  EXPECT_EQ(map.sources[2], std::nullopt);
  EXPECT_EQ(map.names, std::vector<std::string>{"in macro ver"});
  ASSERT_EQ(map.mappings.line_count(), 1u);
  // "ECAAA" adds 2 to the column, 1 to the source and 0 to the rest, name included. That segment
  // starts at column 2 and is the last of its line, so it covers column 5.
  EXPECT_EQ(map.mappings.covering(0, 5)->source, 1);
  EXPECT_EQ(map.mappings.covering(0, 5)->name, 0);
}

TEST(SourceMapTest, PutsTheSourceRootBeforeEachSource) {
  source_map map = parse_source_map(
      R"({"version":3,"sourceRoot":"src","sources":["a.txt","/abs.txt"],"mappings":""})");
  EXPECT_EQ(map.sources[0], "src/a.txt");
  // The root gets its slash whatever the source begins with, so an absolute path is prefixed too
  // and ends up with two.
  EXPECT_EQ(map.sources[1], "src//abs.txt");
  EXPECT_EQ(map.file, std::nullopt);
  EXPECT_TRUE(map.names.empty());
}

TEST(SourceMapTest, PassesOverTheLineThatKeepsABrowserFromRunningTheMap) {
  // The guard is matched by its first four characters, and the rest of that line is dropped up to
  // and including the line feed, so a carriage return or other text there does no harm.
  for (std::string first_line : {")]}'\n", ")]}'\r\n", ")]}' anything\n"}) {
    SCOPED_TRACE(first_line);
    source_map map = parse_source_map(
        first_line + R"({"version":3,"file":"o","sources":["a"],"mappings":"AAAA"})");
    EXPECT_EQ(map.file, "o");
    EXPECT_EQ(map.sources.size(), 1u);
  }
}

TEST(SourceMapTest, RefusesMapsThatAreNotValidWithAClearReason) {
  struct refusal_case {
    std::string map;
    std::string what;
  };
  // Most rows break one thing and keep what is checked earlier valid, since the reader stops at
  // the first problem. Column 25 is the opening quote of the unfinished string: "sources":[],
  // takes 13 characters, "mappings" 10 and the colon 1. In the mappings rows, "AAAg" ends on a
  // digit that announces another, and "ACAA" asks for source 1 where 0 is the sole index.
  const refusal_case cases[] = {
      {"", "line 1, column 1: the text ends where a value was expected"},
      {"{\"version\":3,\n\"sources\":[],\"mappings\":\"A",
       "line 2, column 25: a string that "
       "does not end"},
      {"[3]", "it is not a JSON object"},
      // The first line passed over still counts; the line is no guard without its quote, and
      // one that is all of the text leaves no map.
      {")]}'\n{\"version\":3,\n\"sources\":[],\"mappings\":\"A",
       "line 3, column 25: a string that does not end"},
      {")]}\n{\"version\":3,\"sources\":[],\"mappings\":\"\"}",
       "line 1, column 1: not a JSON value"},
      {")]}'", "line 2, column 1: the text ends where a value was expected"},
      {R"({"sources":[],"mappings":""})", "it has no \"version\""},
      {R"({"version":2,"sources":[],"mappings":""})", "its \"version\" is 2, not 3"},
      {R"({"version":3.5,"sources":[],"mappings":""})", "its \"version\" is 3.5, not 3"},
      {R"({"version":"3","sources":[],"mappings":""})", "\"version\" is not a number"},
      {R"({"version":3,"sources":[]})", "it has no \"mappings\""},
      {R"({"version":3,"sources":[],"mappings":[]})", "\"mappings\" is not a string"},
      {R"({"version":3,"mappings":""})", "it has no \"sources\""},
      {R"({"version":3,"sources":"a.txt","mappings":""})", "\"sources\" is not an array"},
      {R"({"version":3,"sources":[1],"mappings":""})",
       "\"sources\" holds a value that is neither a string nor null"},
      {R"({"version":3,"sources":[],"names":[null],"mappings":""})",
       "\"names\" holds a value that is not a string"},
      {R"({"version":3,"sources":[],"file":7,"mappings":""})", "\"file\" is not a string"},
      {R"({"version":3,"sections":[]})",
       "it is an index map (\"sections\"), which --remap does not read"},
      {R"({"version":3,"sources":["a"],"mappings":"AAAA;AAAA,AAAg"})",
       "\"mappings\", generated line 2, segment 2: a value cut off at the end of a segment "
       "(truncated VLQ)"},
      {R"({"version":3,"sources":["a"],"mappings":"AA.A"})",
       "\"mappings\", generated line 1, segment 1: \".\" is not a Base64 character"},
      {R"({"version":3,"sources":["a"],"mappings":"ACAA"})",
       "\"mappings\", generated line 1, segment 1: the source index is out of range"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.map);
    try {
      parse_source_map(c.map);
      // Reached when the map was accepted; the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const map_problem& problem) {
      EXPECT_EQ(problem.what, c.what);
    }
  }
}

}  // namespace
}  // namespace splyx::remap
