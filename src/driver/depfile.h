// The dependency file: the output and the files it was made from, in make's rule syntax.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/destination.h"
#include "messages/opened_files.h"

namespace splyx {

/// Where a name stands in a rule: make reads "%" and "|" differently in each.
enum class rule_part { target, prerequisite };

/// `name` written so that make reads it back, in that part of a rule, as that one file name;
/// nothing when make has no way to write it (a line end, a tab, ";", "=" or a final
/// backslash).
std::optional<std::string> make_quoted(std::string_view name, rule_part part);

/// The rule that makes `output` depend on each of `inputs`, in their order, and an empty rule
/// for each input that only an include directive opened, so that make goes on when one of
/// them is deleted. Lines end as text mode ends them. Raises run_failure for a name that
/// cannot be written.
std::string dependency_rules(std::string_view output, const std::vector<opened_file>& inputs);

/// Raises run_failure, as dependency_rules would, when make has no way to write `target` as
/// the target of a rule: the target is known before anything is written, the inputs only
/// after.
void refuse_unwritable_target(std::string_view target);

/// Raises run_failure when the file `path`, written beside the output as `what` ("dependency
/// file", "source map"), is the file `output` or one of `inputs` ("-" is none), which writing
/// it would overwrite: compared as platform::one_file compares them, by identity where they
/// exist and by the system's rules for names where they do not.
void refuse_used_file(std::string_view what, std::string_view path, std::string_view output,
                      const std::vector<std::string_view>& inputs);

/// Writes `rules` to the dependency file `path`, as the output is written (see
/// destination): an existing file keeps what it is and stays as it was when the writing
/// fails, and no other file is written; `mode` says how (never appended to, and written
/// under check_only too: a check still lists what the output depends on). Raises
/// run_failure when that fails.
void write_dependency_file(std::string_view path, std::string_view rules, writing_mode mode);

}  // namespace splyx
