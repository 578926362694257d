// Text from files, names and the command line as it may be shown on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace splyx {

/// `text` with every byte that a terminal would take as a command written as `\xHH` (two
/// upper-case hex digits, one escape for each byte): the control bytes 0x00 to 0x1F and 0x7F,
/// and the two bytes of each UTF-8 control character U+0080 to U+009F (C2 80 to C2 9F), which
/// some terminals obey as the escape sequences they stand for. Everything else stays as it
/// is: a backslash, other UTF-8, and bytes that are not UTF-8 at all.
std::string shown_text(std::string_view text);

/// How a message names `name`, before shown_text: as it stands, or between double quotes when
/// it holds a blank or a control byte, so that where the name begins and ends shows ("macro "
/// " is not defined", not "macro   is not defined").
std::string quoted_where_unclear(std::string_view name);

/// Appends shown_text(text) to `shown`.
void append_shown_text(std::string& shown, std::string_view text);

}  // namespace splyx
