#include "driver/help_text.h"

namespace splyx {

const std::string_view options_help =
    "\n"
    "Usage: splyx [OPTION]... [--] [FILE]... [>OUTPUT | >>OUTPUT]\n"
    "  A FILE of - is standard input; with options but no FILE, standard input is read.\n"
    "\n"
    "Options:\n"
    "  --output FILE       write the output to FILE, as the argument >FILE does\n"
    "  --include-dir DIR   look in DIR for an included file that is not found beside the\n"
    "                      file that includes it; repeatable, tried in order\n"
    "  --files-from FILE   read input names from FILE (- for standard input), one a line,\n"
    "                      in its place among the inputs\n"
    "  --define NAME=TEXT  define the macro NAME before the first input is read\n"
    "  --strip-bom         drop a UTF-8 byte order mark at the start of every included file\n"
    "                      and of every input after the first\n"
    "  --depfile FILE      after the run, write the output's dependencies to FILE for make\n"
    "                      or ninja (needs an output file)\n"
    "  --durable           have the output and the dependency file put on storage before\n"
    "                      the run ends\n"
    "  --if-changed        leave an output or dependency file that would get the bytes it\n"
    "                      holds as it is, with its modification time\n"
    "  --help              print this text\n"
    "  --version           print the version\n"
    "  --                  end the options: every later argument is a FILE or a redirection\n"
    "\n"
    "Environment:\n"
    "  SPLYX_PATH          more directories for included files, after those of\n"
    "                      --include-dir, separated by : (by ; on Windows)\n"
    "  HOME                the directory that ~/ stands for in include names\n"
    "  SOURCE_DATE_EPOCH   seconds since 1970-01-01 UTC: the date that %DATE% writes\n"
    "  NAME                any variable that $NAME or ${NAME} names in an include name\n"
    "\n"
    "Exit status: 0 when every input was written out, 1 otherwise.\n";

}  // namespace splyx
