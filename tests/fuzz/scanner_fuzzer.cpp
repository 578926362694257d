// Fuzzes the fast scanner against its literal model: with the same macros defined, both must
// write the same bytes, and fail (nesting) on the same inputs. The model scans macro texts
// too, through its own invocation handler.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/run_failure.h"
#include "model/literal_scanner.h"
#include "substitution/date.h"
#include "substitution/macros.h"
#include "text/scanner.h"

namespace {

using namespace splyx;

// No files: an include writes a marker and consumes its argument up to "%" or the line end.
void include_marker(scan_context& context, std::string_view text, std::size_t& position) {
  std::size_t end = text.find_first_of("%\n", position);
  std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
  context.run.output_stream.write("<include " +
                                  std::string(text.substr(position, stop - position)) + ">");
  position = stop;
}

// Macros nest no deeper than this here: every input that recurses reaches the bound, and
// at a thousand levels the unwinding from it took most of the fuzzer's time.
constexpr std::size_t deepest_invocation = 25;

// The real handlers for macros and the model's, with the depths they count in.
struct fuzzed_handlers {
  invocation_depth fast_depth{.active = {}, .deepest = deepest_invocation};
  model::literal_depth literal_depth{.active = 0, .deepest = deepest_invocation};
  const invoke_handler invoke{fast_depth};
  const model::literal_invoke_handler literal_invoke{literal_depth};
  const handler_table fast{{include_keyword, include_marker},
                           {date_keyword, date_directive},
                           {define_keyword, define_directive},
                           {invoke_keyword, invoke}};
  const handler_table literal{{include_keyword, include_marker},
                              {date_keyword, date_directive},
                              {define_keyword, define_directive},
                              {invoke_keyword, literal_invoke}};
};

void define_fixed_macros(run_state& run, const handler_table& fast) {
  std::string output;
  output_sink::target previous = run.output_stream.capture_into(output);
  input_file file;
  scan_context context{run, file, fast};
  std::size_t position = 0;
  scan_text(context,
            "%DM,A:alpha:%%DM,B:[%M,A%]:%%DM,D:%DATE%:%%DM,E::%%DM,R:%M,R%:%"
            "%DM,I:%include x%:%%DM,P:100%:%%DM,N:%M,A%%M,nosuch%%M,A:%",
            position);
  run.output_stream.restore(std::move(previous));
}

struct scan_result {
  std::string output;
  std::string failure;
};

using scan_function = void (*)(scan_context&, std::string_view, std::size_t&);

// What `scan` writes for `text` with `table` in `run`, with the fixed macros and no others.
// The run serves every input, its macros made anew for each: a run's output buffer is large
// enough that the sanitizer's allocator maps it for its own, which cost more than the scans.
scan_result scan_with(run_state& run, scan_function scan, const fuzzed_handlers& handlers,
                      const handler_table& table, std::string_view text) {
  run.macro_list = macro_table();
  define_fixed_macros(run, handlers.fast);
  scan_result result;
  output_sink::target previous = run.output_stream.capture_into(result.output);
  input_file file;
  scan_context context{run, file, table};
  std::size_t position = 0;
  try {
    scan(context, text, position);
  } catch (const run_failure& failure) {
    result.failure = failure.message;
  }
  run.output_stream.restore(std::move(previous));
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SOURCE_DATE_EPOCH", "1798675200", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static fuzzed_handlers handlers;
  static run_state fast_run, literal_run;
  scan_result fast = scan_with(fast_run, scan_text, handlers, handlers.fast, text);
  scan_result literal =
      scan_with(literal_run, model::literal_scan_text, handlers, handlers.literal, text);
  if (fast.output != literal.output || fast.failure != literal.failure) std::abort();
  return 0;
}
