// Names of files taken whole: from the root, and from one folder to a file, as the system and
// the readers of relative references resolve them.
#pragma once

#include <string>
#include <string_view>

namespace splyx::platform {

/// `name` from the root of its file system, as the system finds it from the working folder of
/// now: on POSIX joined to that folder, with "." and ".." steps taken out by their letters
/// (no link is followed); on Windows the system's full name ("/" as "\", and the dots and
/// spaces that end a component dropped, as the system drops them). No separator ends it
/// but the root's. `name` as it is when the working folder cannot be told.
std::string absolute_name(std::string_view name);

/// The absolute name of the folder that holds the file `name`.
std::string folder_of(std::string_view name);

/// How a document that stands in `folder` (an absolute name) names the file `name` so that a
/// relative reference read from there finds it: the steps from `folder` to it with "/"
/// between them, and "./" before a first step that holds a ":", which would read as a
/// scheme. A name from the root stays as it is on POSIX, and so does a name on another drive
/// than `folder` on Windows.
std::string reference_from(std::string_view folder, std::string_view name);

/// The name from the working folder of the file that a reference `name`, read in the
/// document of the folder `folder` (relative to the working one, ending in a separator; empty
/// for the working folder itself), names: joined, its "." and ".." steps taken out by their
/// letters. A name from the root stays as it is.
std::string name_from_folder(std::string_view folder, std::string_view name);

/// Whether the names `a` and `b` would stand for one file, whether or not it exists yet, by
/// the system's rules for names: their absolute names, each folder's links followed where
/// the folder exists (POSIX), compared without regard to case on Windows.
bool same_name(std::string_view a, std::string_view b);

/// Whether the system reads the two spellings as one name, as they stand (no working folder
/// taken): where they are the same bytes, and on Windows also where they differ only in case
/// or in "/" for "\". For a name written in a tool's message.
bool same_name_spelling(std::string_view left, std::string_view right);

/// Whether the names `a` and `b`, each of a file that the run writes or reads, stand for one
/// file: by identity where either stands for an existing regular file, by the descriptor
/// where either is a descriptor's name ("-" is standard output), and else by name
/// (same_name).
bool one_file(std::string_view a, std::string_view b);

}  // namespace splyx::platform
