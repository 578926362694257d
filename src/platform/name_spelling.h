// The spellings of one file's name: the same name written from the root, and the spellings
// that the system takes for the same name, so that a name in a tool's message can be told to
// be the name of a file the program wrote.
#pragma once

#include <string>
#include <string_view>

namespace splyx::platform {

/// `name` written from the root, as a tool that made a relative name absolute prints it: joined
/// to the working folder when it is relative, its "." and ".." steps taken away (as the system
/// takes them on Windows, which also writes every "/" as "\"; by the letters of the name
/// elsewhere). Empty when the working folder cannot be had.
std::string absolute_name(std::string_view name);

/// Whether the system reads the two spellings as one name: where they are the same bytes, and
/// on Windows also where they differ only in case or in "/" for "\".
bool same_name_spelling(std::string_view left, std::string_view right);

}  // namespace splyx::platform
