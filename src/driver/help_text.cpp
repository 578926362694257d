/*
 * Holds the fixed texts of --help and --version as constants, apart from the code that prints
 * them.
 */
#include "driver/help_text.h"

namespace splyx {

// Adjacent literals are joined into one string, so each line needs its own "\n", and the last one
// must have it too. HelpTextTest checks this text line by line: at most 80 bytes each, printable
// ASCII only, so a tab or an accented letter fails as an 81st column does. The header's extern
// declaration gives this const external linkage; without that include it would be private to this
// file and other code could not link to it.
const std::string_view options_help =
    "\n"
    "Usage: splyx [OPTION]... [--] [FILE]... [>OUTPUT | >>OUTPUT]\n"
    "  A FILE of - is standard input; with options but no FILE, it is read.\n"
    "  In a file, %include name% inserts the file called name (no quotes), taken\n"
    "  relative to the directory of the file that holds the directive.\n"
    "\n"
    "Options:\n"
    "  --output FILE       write the output to FILE, as the argument >FILE does\n"
    "  --include-dir DIR   look in DIR for a file that %include name% does not find\n"
    "                      beside the including file; repeatable, tried in order\n"
    "  --files-from FILE   read input names from FILE (- for standard input), one a\n"
    "                      line, in its place among the inputs\n"
    "  --files0-from FILE  the same, with names separated by NUL bytes (find -print0)\n"
    "  --define NAME=TEXT  define the macro NAME before the first input is read\n"
    "  --strip-bom         drop a UTF-8 byte order mark at the start of every\n"
    "                      included file and of every input after the first\n"
    "  --depfile FILE      after the run, write the output's dependencies to FILE\n"
    "                      for make or ninja (needs an output file)\n"
    "  --durable           have the output and the dependency file put on storage\n"
    "                      before the run ends\n"
    "  --if-changed        leave an output file that would get the bytes it holds\n"
    "                      as it is, with its modification time (also --depfile)\n"
    "  --help              print this text\n"
    "  --version           print the version, the copyright and the licence\n"
    "  --                  end the options: later arguments are FILEs or redirections\n"
    "\n"
    "Environment:\n"
    "  SPLYX_PATH          more directories for included files, after those of\n"
    "                      --include-dir, separated by : (by ; on Windows)\n"
    "  HOME                the directory that ~/ stands for in include names\n"
    "  SOURCE_DATE_EPOCH   seconds since 1970-01-01 UTC: the date that %DATE% writes\n"
    "  NAME                any variable that $NAME or ${NAME} names in include names\n"
    "\n"
    "Exit status: 0 when every input was written out, 1 otherwise.\n";

// Begins without the version number, which goes on the line printed before it. Unlike options_help
// it has no leading blank line, so it follows that line directly.
const std::string_view version_notice =
    "Copyright (c) 2026 the splyx developers\n"
    "Licensed under the MIT License: see the file LICENSE.\n";

}  // namespace splyx
