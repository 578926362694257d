#include "model/literal_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace splyx::model {
namespace {

// Handlers that consume different amounts, so that a scanner resuming at the wrong place
// shows in the output.
void consume_to_percent(input_file&, std::string_view text, std::size_t& position) {
  std::size_t end = text.find('%', position);
  std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
  output_stream.write("<I:" + std::string(text.substr(position, stop - position)) + ">");
  position = stop;
}
void mark_date(input_file&, std::string_view, std::size_t&) {
  output_stream.write("<DATE>");
}
void consume_one(input_file&, std::string_view text, std::size_t& position) {
  output_stream.write("<DM>");
  if (position < text.size()) ++position;
}
void consume_nothing(input_file&, std::string_view, std::size_t&) {
  output_stream.write("<M>");
}

constexpr handler_table test_handlers = {consume_to_percent, mark_date, consume_one,
                                         consume_nothing};

template <typename Scan>
std::string run(Scan scan, std::string_view text) {
  std::string output;
  output_stream.capture_into(output);
  input_file file;
  std::size_t position = 0;
  scan(file, text, position, test_handlers);
  output_stream.flush();
  return output;
}

// Random texts built from keyword fragments, so that near misses, complete keywords and
// keywords split by a failed match are all common.
TEST(LiteralScannerTest, FastScannerWritesWhatTheLiteralModelWrites) {
  const std::string_view fragments[] = {"%",        "%i",
                                        "%inc",     "%include ",
                                        "%include", "%D",
                                        "%DA",      "%DATE",
                                        "%DATE%",   "%DM",
                                        "%DM,",     "%M",
                                        "%M,",      "x",
                                        " ",        "\n",
                                        "%%",       "E%",
                                        ",",        "include ",
                                        "ATE%",     std::string_view("\0", 1)};
  std::mt19937 random(2026);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i)
      text += fragments[random() % std::size(fragments)];
    std::string fast = run([](input_file& f, std::string_view t, std::size_t& p,
                              const handler_table& h) { scan_text(f, t, p, h); },
                           text);
    ASSERT_EQ(fast, run(literal_scan_text, text)) << "text: " << text;
  }
}

}  // namespace
}  // namespace splyx::model
