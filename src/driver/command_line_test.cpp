/*
 * Checks the command line parser by comparing its results as whole values. The first test builds
 * complete command_line values with small helpers, so the defaulted == also catches a field that
 * was set when it should have kept its default. Refused lines are checked through the full text of
 * run_failure::message, which pins down the wording and which of several errors is raised first.
 * The remaining tests cover the order of inputs and lists, the separate scan for the message
 * format, and the rule for macro names. The views in the tables point into string literals, so
 * they stay valid while the parsed lines that refer to them are compared.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_failure.h"

namespace splyx {
namespace {

// Pairs the arguments, without the program's own name, with the complete result. A new field in
// command_line joins the comparison through its defaulted ==, so existing rows then also require
// it to keep its default.
struct parse_case {
  std::vector<std::string_view> arguments;
  command_line expected;
};

// The message is the whole text that run_failure carries, final line feed included. For an unknown
// option that means two lines, since the parser adds the hint with followed_by.
struct failure_case {
  std::vector<std::string_view> arguments;
  std::string message;
};

// Builds what a plain run should parse to; fields without a parameter keep their defaults. Inputs
// become kind::file entries, so a line with --files-from or --files0-from cannot be expressed here
// and the tests for those compare the inputs directly.
command_line run_of(std::vector<std::string_view> inputs,
                    std::optional<output_redirection> output = std::nullopt,
                    std::vector<macro_option> definitions = {},
                    std::optional<std::string_view> depfile = std::nullopt) {
  command_line line;
  for (std::string_view input : inputs)
    line.inputs.push_back({input_argument::kind::file, input});
  line.output = output;
  line.definitions = std::move(definitions);
  line.depfile = depfile;
  return line;
}

// The inputs the parser supplies itself when options were given but no input: one file entry named
// "-". "--" counts as an option for this, while a lone redirection does not.
const std::vector<std::string_view> standard_input = {"-"};

// Takes the expected line by value and returns the changed copy, so that it can be wrapped around
// run_of or with_target inside a table row.
command_line checking(command_line line) {
  line.check = true;
  return line;
}

command_line with_target(command_line line, std::string_view target) {
  line.depfile_target = target;
  return line;
}

// Expected result of a --remap line. The parser sets the request to remap after it has found
// nothing else of a run in the line, so the other fields must still hold their defaults. With
// `columns` left empty the option was not given, which is a different result from
// column_unit::bytes, even though bytes are the unit used in both cases.
command_line remapping(std::string_view map, std::vector<std::string_view> inputs,
                       bool chain = false,
                       std::optional<remap::column_unit> columns = std::nullopt) {
  command_line line = run_of(std::move(inputs));
  line.what = request::remap;
  line.remap_map = map;
  line.remap_chain = chain;
  line.remap_columns = columns;
  return line;
}

// A line with nothing but its request set. This fits --help and --version even after other
// arguments, because take_option resets the line first: in ">out --version --help" the redirection
// has been read already, yet the expected result has no output.
command_line asking(request what) {
  command_line line;
  line.what = what;
  return line;
}

TEST(CommandLineTest, TakesArgumentsApart) {
  const parse_case cases[] = {
      {{}, asking(request::usage)},
      // Inputs and redirections as they always were.
      {{"a.txt", ">out.txt", "b.txt"}, run_of({"a.txt", "b.txt"}, output_redirection{"out.txt"})},
      {{"a.txt", ">>", ">odd"}, run_of({"a.txt"}, output_redirection{">odd", true})},
      {{"a.txt", ">x", ">>y", ">"}, run_of({"a.txt"}, output_redirection{"x"})},
      {{"a.txt", ">x", ">>", "b.txt", "c.txt"},
       run_of({"a.txt", "c.txt"}, output_redirection{"x"})},
      {{"-", "-x", "a.txt"}, run_of({"-", "-x", "a.txt"})},
      // A bare redirection takes the next argument whole, even one that looks like an option.
      {{"a.txt", ">", "--help"}, run_of({"a.txt"}, output_redirection{"--help"})},
      // --help and --version anywhere, the first one winning; nothing after them is read.
      {{"a.txt", "--help"}, asking(request::help)},
      {{">out", "--version", "--help"}, asking(request::version)},
      {{"--help", "--no-such-option", ">"}, asking(request::help)},
      // "--" ends the options; redirections still work after it.
      {{"--", "--help", "--", ">out", "-"},
       run_of({"--help", "--", "-"}, output_redirection{"out"})},
      {{"--define", "A=1", "--define=B=x:y=z", "--define", "C=", "a.txt"},
       run_of({"a.txt"}, std::nullopt, {{"A", "1"}, {"B", "x:y=z"}, {"C", ""}})},
      {{"--define", std::string_view(" \x01~=\n")},
       run_of(standard_input, std::nullopt, {{" \x01~", "\n"}})},
      // An option's value is the whole next argument, whatever it looks like.
      {{"--depfile", "--", "a.txt", ">out"},
       run_of({"a.txt"}, output_redirection{"out"}, {}, "--")},
      {{">>out", "--depfile=deps.d"},
       run_of(standard_input, output_redirection{"out", true}, {}, "deps.d")},
      // A lone redirection names no input and reads none; options alone read standard input.
      {{">out"}, run_of({}, output_redirection{"out"})},
      {{"--"}, run_of(standard_input)},
      {{"--", ">out"}, run_of(standard_input, output_redirection{"out"})},
      // --output is a redirection at its place: the first of them all wins.
      {{"a.txt", "--output", "o1", ">o2"}, run_of({"a.txt"}, output_redirection{"o1"})},
      {{">>o1", "--output=o2", "a.txt"}, run_of({"a.txt"}, output_redirection{"o1", true})},
      {{"--output", ">odd", "a.txt"}, run_of({"a.txt"}, output_redirection{">odd"})},
      // --check is a flag: what follows it is read as without it.
      {{"--check", "a.txt", ">>out"}, checking(run_of({"a.txt"}, output_redirection{"out", true}))},
      {{"--check"}, checking(run_of(standard_input))},
      // --depfile-target stands in for the output's name, before or after --depfile.
      {{"a.txt", "--depfile", "a.d", "--depfile-target", "all"},
       with_target(run_of({"a.txt"}, std::nullopt, {}, "a.d"), "all")},
      {{"--depfile-target=--", "--check", ">out", "--depfile=a.d"},
       checking(with_target(run_of(standard_input, output_redirection{"out"}, {}, "a.d"), "--"))},
      // --remap reads messages: standard input, or the files named, in order.
      {{"--remap", "out.map"}, remapping("out.map", standard_input)},
      {{"b.log", "--remap=out.map", "a.log", "--remap-chain"},
       remapping("out.map", {"b.log", "a.log"}, true)},
      {{"--remap-chain", "--remap", "--", "-"}, remapping("--", standard_input, true)},
      // --remap-columns names the unit of the tool's columns, after "=" or as the next word.
      {{"--remap-columns=display", "--remap", "out.map"},
       remapping("out.map", standard_input, false, remap::column_unit::display)},
      {{"--remap", "out.map", "--remap-columns", "characters", "a.log"},
       remapping("out.map", {"a.log"}, false, remap::column_unit::characters)},
      {{"--remap", "out.map", "--remap-columns=bytes"},
       remapping("out.map", standard_input, false, remap::column_unit::bytes)},
  };
  for (const parse_case& test : cases) {
    // The arguments are put in brackets so that a failing row shows where one ends and the next
    // begins, which matters for values such as ">odd" or one with a line feed in it.
    std::string shown;
    for (std::string_view argument : test.arguments)
      shown += " [" + std::string(argument) + "]";
    SCOPED_TRACE(shown);
    // Every name is a file here, so that "-x" is read as the input it names.
    EXPECT_EQ(parse_command_line(test.arguments, [](std::string_view) { return true; }),
              test.expected);
  }
}

// The file check is replaced by a recording one, so the outcome does not depend on which files the
// working directory happens to hold, and the test can also see which names were asked about.
TEST(CommandLineTest, ShortOptionsAreUnknownUnlessTheyNameAFile) {
  std::vector<std::string> asked;
  auto only_dash_x_exists = [&](std::string_view name) {
    asked.emplace_back(name);
    return name == "-x";
  };
  // Starts with the line feed that ends the first line of the message, so a row can append it
  // directly after the option's name.
  const std::string hint =
      "\nTry splyx --help, or put -- before an input whose name begins with --.\n";
  // In the third row -x passes as an input because the check accepts it, then -? is refused before
  // the parser gets to --help. A help request therefore does not rescue a line whose error comes
  // earlier.
  const failure_case failures[] = {
      {{"-h"}, "splyx: unknown option -h" + hint},
      {{"a.txt", ">out", "-V"}, "splyx: unknown option -V" + hint},
      {{"-x", "-?", "--help"}, "splyx: unknown option -?" + hint},
      {{"--define", "A=1", "-I", "inc"}, "splyx: unknown option -I" + hint},
  };
  for (const failure_case& test : failures) {
    SCOPED_TRACE(test.message);
    asked.clear();
    try {
      parse_command_line(test.arguments, only_dash_x_exists);
      // Reached when the parser returns normally. Without it a line that was wrongly accepted
      // would skip the catch block and the row would pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const run_failure& failure) {
      EXPECT_EQ(failure.message, test.message);
    }
  }
  // Only an input that begins with "-" and is more than "-" is looked for: not option values,
  // redirections, "-" itself or anything after "--".
  asked.clear();
  // Twelve arguments that leave six inputs. --output takes "-o", the bare ">" takes "-r" and drops
  // it because the output is already named, and --files-from takes "-l". After "--" both "-h" and
  // "--v" are plain inputs.
  std::vector<std::string_view> arguments = {"-x", "a.txt",        "-",  "--output", "-o", ">",
                                             "-r", "--files-from", "-l", "--",       "-h", "--v"};
  command_line line = parse_command_line(arguments, only_dash_x_exists);
  using kind = input_argument::kind;
  EXPECT_EQ(line.inputs, (std::vector<input_argument>{{kind::file, "-x"},
                                                      {kind::file, "a.txt"},
                                                      {kind::file, "-"},
                                                      {kind::list, "-l"},
                                                      {kind::file, "-h"},
                                                      {kind::file, "--v"}}));
  // The first name stands: had the later ">" replaced it, this would be "-r".
  EXPECT_EQ(line.output, output_redirection{"-o"});
  // Compares the whole list, so a second question about the same name would fail too. This holds
  // the parser to its promise to make the costly system call for short options alone.
  EXPECT_EQ(asked, std::vector<std::string>{"-x"});
}

// Files and lists share one vector, which is what keeps their relative order; the directories are
// collected in a vector of their own, so where they stand among the inputs is not recorded. The
// list named "-" is accepted here because it is the sole use of standard input.
TEST(CommandLineTest, ListsAndDirectoriesKeepTheirOrder) {
  std::vector<std::string_view> arguments = {"a.txt",
                                             "--files-from",
                                             "list",
                                             "--include-dir",
                                             "inc",
                                             "b.txt",
                                             "--files-from=-",
                                             "--include-dir=/usr/x",
                                             "--files0-from",
                                             "nul",
                                             "--files0-from=nul2"};
  command_line line = parse_command_line(arguments);
  using kind = input_argument::kind;
  EXPECT_EQ(line.inputs, (std::vector<input_argument>{{kind::file, "a.txt"},
                                                      {kind::list, "list"},
                                                      {kind::file, "b.txt"},
                                                      {kind::list, "-"},
                                                      {kind::nul_separated_list, "nul"},
                                                      {kind::nul_separated_list, "nul2"}}));
  EXPECT_EQ(line.include_directories, (std::vector<std::string_view>{"inc", "/usr/x"}));
  EXPECT_FALSE(line.strip_byte_order_marks);
  // A flag: the argument after it stays an input.
  std::vector<std::string_view> strip = {"--strip-bom", "a.txt"};
  EXPECT_TRUE(parse_command_line(strip).strip_byte_order_marks);
  // Flags are handled without touching the reader, so a.txt is still there to be read as an input.
  // An option that takes a value would have swallowed it.
  EXPECT_EQ(parse_command_line(strip).inputs, (std::vector<input_argument>{{kind::file, "a.txt"}}));
  // A list names the inputs, so standard input is not added when it names none.
  std::vector<std::string_view> only_list = {"--files-from", "empty"};
  EXPECT_EQ(parse_command_line(only_list).inputs,
            (std::vector<input_argument>{{kind::list, "empty"}}));
}

// Which error appears depends on when it is found. Missing, empty, unknown and repeated values are
// refused while the arguments are being read; conflicts between options are looked for after the
// last one. So "--depfile a.d --depfile-target" complains of the missing target name, not of the
// missing output.
TEST(CommandLineTest, RefusesMalformedCommandLines) {
  const std::string hint =
      "\nTry splyx --help, or put -- before an input whose name begins with --.\n";
  const std::string stdin_twice =
      "splyx: --files-from - reads standard input, which cannot also be an input or another "
      "list\n";
  // Differs from the text above in the option's name alone. The parser names the first list that
  // reads standard input, even when a plain "-" stands before it.
  const std::string stdin_twice_nul =
      "splyx: --files0-from - reads standard input, which cannot also be an input or another "
      "list\n";
  const std::string remap_alone =
      "splyx: option --remap reads messages and takes no other option but --remap-chain, "
      "--remap-columns and --diagnostics\n";
  // The refused name and a line feed follow this. For "--remap-columns=" the name is empty, so the
  // message ends right after "not " and the space stays.
  const std::string column_units =
      "splyx: option --remap-columns takes bytes, characters or display, not ";
  // The 49 in the macro name messages is invocation_name_limit - 1, written out here, so these
  // rows must change along with that limit. In "--depfile >out" the option takes ">out" as its
  // file name, which leaves the line without an output and leads to the message about naming one.
  // Repeating --remap-columns is refused even with the same unit, since the parser looks at
  // whether a value is set and not at what it is.
  const failure_case cases[] = {
      {{"a.txt", "--bogus"}, "splyx: unknown option --bogus" + hint},
      {{"--Help"}, "splyx: unknown option --Help" + hint},
      {{"--defines", "A=1"}, "splyx: unknown option --defines" + hint},
      // The first error stops the reading, before a --help that follows.
      {{"--bogus", "--help"}, "splyx: unknown option --bogus" + hint},
      {{"--help=yes"}, "splyx: option --help takes no value\n"},
      {{"--version="}, "splyx: option --version takes no value\n"},
      {{"--strip-bom=yes", "a.txt"}, "splyx: option --strip-bom takes no value\n"},
      {{"a.txt", "--define"}, "splyx: option --define needs NAME=TEXT\n"},
      {{"--define", "A"}, "splyx: --define A: expected NAME=TEXT\n"},
      {{"--define", "=text"},
       "splyx: --define: \"\" is not a macro name (1 to 49 characters, none of them %, : or a "
       "line feed)\n"},
      {{"--define=a%b=1"},
       "splyx: --define: \"a%b\" is not a macro name (1 to 49 characters, none of them %, : or "
       "a line feed)\n"},
      {{"--define", "a:b=1"},
       "splyx: --define: \"a:b\" is not a macro name (1 to 49 characters, none of them %, : or "
       "a line feed)\n"},
      {{"--depfile", ">out"},
       "splyx: option --depfile needs --output, > or >> to name the output, or "
       "--depfile-target\n"},
      {{">out", "--depfile"}, "splyx: option --depfile needs a file name\n"},
      {{">out", "--depfile="}, "splyx: option --depfile needs a file name\n"},
      {{">out", "--depfile", "a.d", "--depfile", "b.d"}, "splyx: option --depfile given twice\n"},
      {{"a.txt", "--depfile", "a.d"},
       "splyx: option --depfile needs --output, > or >> to name the output, or "
       "--depfile-target\n"},
      {{"a.txt", "--depfile-target", "all", ">out"},
       "splyx: option --depfile-target needs --depfile\n"},
      {{"--depfile", "a.d", "--depfile-target"},
       "splyx: option --depfile-target needs a target name\n"},
      {{"--depfile", "a.d", "--depfile-target="},
       "splyx: option --depfile-target needs a target name\n"},
      {{"--depfile", "a.d", "--depfile-target", "a", "--depfile-target=b"},
       "splyx: option --depfile-target given twice\n"},
      {{"--check=yes", "a.txt"}, "splyx: option --check takes no value\n"},
      {{"a.txt", ">"}, "splyx: missing output file name after >\n"},
      {{"a.txt", "--output"}, "splyx: option --output needs a file name\n"},
      {{"a.txt", "--output="}, "splyx: option --output needs a file name\n"},
      {{"--include-dir"}, "splyx: option --include-dir needs a directory\n"},
      {{"--include-dir=", "a.txt"}, "splyx: option --include-dir needs a directory\n"},
      {{"--files-from"}, "splyx: option --files-from needs a file name\n"},
      {{"--files-from", ""}, "splyx: option --files-from needs a file name\n"},
      {{"--files-from", "-", "-"}, stdin_twice},
      {{"-", "--files-from=-"}, stdin_twice},
      {{"--files-from", "-", "--files-from", "-"}, stdin_twice},
      {{"--files0-from"}, "splyx: option --files0-from needs a file name\n"},
      {{"--files0-from="}, "splyx: option --files0-from needs a file name\n"},
      // The message names the first list that reads standard input.
      {{"-", "--files0-from", "-"}, stdin_twice_nul},
      {{"--files0-from=-", "--files-from=-"}, stdin_twice_nul},
      {{"--files-from=-", "--files0-from=-"}, stdin_twice},
      {{"a.txt", "--", ">>"}, "splyx: missing output file name after >>\n"},
      {{"--remap"}, "splyx: option --remap needs a source map\n"},
      {{"--remap="}, "splyx: option --remap needs a source map\n"},
      {{"--remap", "a.map", "--remap=b.map"}, "splyx: option --remap given twice\n"},
      {{"--remap-chain", "a.log"}, "splyx: option --remap-chain needs --remap\n"},
      {{"--remap-chain=yes", "--remap", "a.map"}, "splyx: option --remap-chain takes no value\n"},
      {{"--remap-columns=display", "a.log"}, "splyx: option --remap-columns needs --remap\n"},
      {{"--remap", "a.map", "--remap-columns"},
       "splyx: option --remap-columns needs bytes, characters or display\n"},
      {{"--remap", "a.map", "--remap-columns=Display"}, column_units + "Display\n"},
      {{"--remap", "a.map", "--remap-columns="}, column_units + "\n"},
      {{"--remap", "a.map", "--remap-columns=bytes", "--remap-columns=bytes"},
       "splyx: option --remap-columns given twice\n"},
      {{"--diagnostics=JSON"}, "splyx: option --diagnostics takes text, gnu or json, not JSON\n"},
      {{"--diagnostics"}, "splyx: option --diagnostics needs text, gnu or json\n"},
      // Nothing of a run goes with a remap.
      {{"--remap", "a.map", ">out"}, remap_alone},
      {{"--remap", "a.map", "--define", "A=1"}, remap_alone},
      {{"--check", "--remap", "a.map"}, remap_alone},
      {{"--remap", "a.map", "--files-from", "list"}, remap_alone},
  };
  for (const failure_case& test : cases) {
    SCOPED_TRACE(test.message);
    try {
      // Uses the default file check. No row has a short option among its inputs, so files on the
      // machine running the test do not affect the result.
      parse_command_line(test.arguments);
      ADD_FAILURE() << "no failure";
    } catch (const run_failure& failure) {
      EXPECT_EQ(failure.message, test.message);
    }
  }
}

// When parse_command_line raises, there is no command_line to take the format from, so
// diagnostics_format_of scans the arguments again by itself. The two must agree, which is why both
// are held to the same expected format.
TEST(CommandLineTest, ReadsTheFormatOfTheMessagesAlsoFromALineItRefuses) {
  struct format_case {
    std::vector<std::string_view> arguments;
    message_format format;
  };
  // --diagnostics may be repeated and the last one counts, unlike --depfile or --remap, which are
  // refused the second time: "json" followed by "text" gives text.
  const format_case cases[] = {
      {{"a.txt"}, message_format::text},
      {{"--diagnostics=gnu", "a.txt"}, message_format::gnu},
      {{"--diagnostics", "gnu", "a.txt"}, message_format::gnu},
      {{"--diagnostics=json", "a.txt"}, message_format::json},
      {{"--diagnostics", "json", "--diagnostics=text", "a.txt"}, message_format::text},
      {{"--diagnostics=gnu", "--diagnostics=json", "a.txt"}, message_format::json},
  };
  for (const format_case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments));
    EXPECT_EQ(parse_command_line(test.arguments, [](std::string_view) { return true; }).diagnostics,
              test.format);
    // A line that is refused after them is reported in the same format.
    std::vector<std::string_view> refused = test.arguments;
    // Placed last so that the format options come before the error. The scan passes over arguments
    // other than --diagnostics and its value, so the unknown option does not disturb the result.
    refused.push_back("--bogus");
    EXPECT_EQ(diagnostics_format_of(refused), test.format);
  }
  // A format it does not know leaves the one before it; after "--" nothing is an option.
  std::vector<std::string_view> unknown = {"--diagnostics=gnu", "--diagnostics=xml"};
  // "xml" yields no format, and value_or then keeps the gnu found before it. parse_command_line
  // would raise on the same value; the scan must not, as it serves to report such a failure.
  EXPECT_EQ(diagnostics_format_of(unknown), message_format::gnu);
  std::vector<std::string_view> after_end = {"--", "--diagnostics=gnu"};
  // The scan stops at "--", so the format is still the text it began with.
  EXPECT_EQ(diagnostics_format_of(after_end), message_format::text);
}

// A name needs 1 to 49 bytes, with no %, : or line feed at any position; 49 and 50 probe both
// sides of the limit. The empty name has its own check, because searching it for forbidden
// characters finds nothing.
TEST(CommandLineTest, InvocableNamesAreThoseAnInvocationCanReach) {
  EXPECT_TRUE(is_invocable_name("P1"));
  EXPECT_TRUE(is_invocable_name(std::string(49, 'n')));
  // "=" is allowed by this rule, but --define cannot produce such a name, since it ends the name
  // at the first "=".
  EXPECT_TRUE(is_invocable_name("with space=and\tmore"));
  EXPECT_FALSE(is_invocable_name(std::string(50, 'n')));
  EXPECT_FALSE(is_invocable_name(""));
  EXPECT_FALSE(is_invocable_name("a%"));
  EXPECT_FALSE(is_invocable_name("a:"));
  EXPECT_FALSE(is_invocable_name("a\nb"));
}

}  // namespace
}  // namespace splyx
