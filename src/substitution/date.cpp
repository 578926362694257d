#include "substitution/date.h"

#include <array>
#include <charconv>

#include "base/run_failure.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "text/scan_context.h"

namespace splyx {

std::optional<std::int64_t> parse_timestamp(std::string_view value) {
  // from_chars takes exactly this form in base 10: an optional "-", then digits; no "+", no
  // white space, no prefix. The whole value must be used up.
  std::int64_t seconds = 0;
  const char* end = value.data() + value.size();
  auto [stop, error] = std::from_chars(value.data(), end, seconds);
  if (error != std::errc() || stop != end) return std::nullopt;
  return seconds;
}

std::string format_date(const std::tm& when) {
  // The program never sets a locale, so strftime works in the "C" locale, whose month names
  // are the English ones, whatever the user's locale is.
  std::array<char, 60> text{};
  std::size_t length = std::strftime(text.data(), text.size(), "%Y %B %d", &when);
  return std::string(text.data(), length);
}

std::string date_stamp(const std::optional<std::string>& fixed_value, std::int64_t now) {
  if (fixed_value) {
    auto seconds = parse_timestamp(*fixed_value);
    // An instant so far off that its year does not fit the calendar has no date to show.
    auto when = seconds ? platform::to_utc(*seconds) : std::nullopt;
    if (!when) {
      // In quotes, so that a space at either end (as cmd's "set NAME=value && ...")
      // shows.
      throw run_failure("splyx: " + std::string(fixed_date_variable) +
                        " is not a valid timestamp: \"" + *fixed_value + "\"\n")
          .in_input();
    }
    return format_date(*when);
  }
  auto when = platform::to_local_time(now);
  if (!when) throw run_failure("splyx: the system clock gives no local date\n").in_input();
  return format_date(*when);
}

void date_directive(scan_context& context, std::string_view text, std::size_t& position) {
  // Read anew at every directive: a run that passes midnight shows the date of each moment.
  std::string date = date_stamp(platform::environment_variable(std::string(fixed_date_variable)),
                                platform::current_time());
  context.run.output_stream.write_at(date, text.data() + position - date_keyword.size());
}

}  // namespace splyx
