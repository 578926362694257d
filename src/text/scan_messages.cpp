#include "text/scan_messages.h"

#include <algorithm>
#include <optional>
#include <string>

#include "keywords/keyword_search.h"
#include "keywords/near_miss.h"

namespace splyx {

message_place directive_place(const scan_context& context, std::string_view text, std::size_t at,
                              std::vector<message_step>& chain, bool with_includers) {
  const scan_context* scan = &context;
  std::optional<message_place> found;
  for (;;) {
    // Out of the macros' texts, to the file whose text invoked the outermost one.
    while (scan->place == nullptr && scan->outer != nullptr) {
      chain.push_back({std::string(scan->macro), {}});
      text = scan->outer->text;
      at = scan->outer->directive;
      scan = scan->outer;
    }
    message_place here{std::string(scan->file.path), std::nullopt};
    if (scan->place != nullptr) here.counted = scan->place->line_of(text, at);
    if (!found) {
      found = std::move(here);
      if (!with_includers) break;
    } else {
      chain.push_back({"", std::move(here)});
    }
    if (scan->outer == nullptr) break;
    text = scan->outer->text;
    at = scan->outer->directive;
    scan = scan->outer;
  }
  return std::move(*found);
}

void warn(const scan_context& context, std::string_view text, std::size_t at,
          std::string_view words) {
  message_stream& messages = context.run.messages;
  if (!messages.warns()) return;
  warning_record warning;
  warning.at = directive_place(context, text, at, warning.chain);
  warning.text = words;
  messages.warn(warning);
}

void warn_of_near_misses(const scan_context& context, std::string_view text) {
  if (!context.run.messages.warns()) return;
  // The search for the keywords, which judges the near misses in the same pass; the text holds
  // no keyword, so that it stops at near misses alone, and nothing follows its end.
  keyword_search::keyword_finder<keyword_search::block_filter::thorough,
                                 keyword_search::near_misses::found>
      finder(text);
  std::size_t keyword = keyword_search::no_keyword;
  for (std::size_t at = finder.next(0, keyword); at != std::string_view::npos;
       at = finder.next(at + 1, keyword)) {
    if (keyword == keyword_search::no_keyword)
      warn(context, text, at, near_miss_words(finder.missed()));
  }
}

namespace {

// How a source map names the way to a file that `outer` included, with `outer_chain` the
// way to the text of `outer`.
std::int32_t inclusion_chain(source_map_writer& map, const scan_context* outer,
                             std::int32_t outer_chain) {
  if (outer == nullptr) return -1;
  std::vector<message_step> steps;
  if (outer->place != nullptr) {
    // The directive stands in a file's text: its place, then the way to that file.
    std::optional<line_and_column> counted = outer->place->line_of(outer->text, outer->directive);
    std::string words;
    words.reserve(64);
    words.append("included from ").append(outer->file.path);
    if (counted) words.append(":").append(std::to_string(counted->line));
    if (outer_chain >= 0) words.append(", ").append(map.name(outer_chain));
    return map.name_of(words);
  }
  // An inclusion in a macro's text: the way to its directive, as a warning there would name
  // it, with the directive's place as its first includer.
  message_place place = directive_place(*outer, outer->text, outer->directive, steps);
  std::string words;
  auto add = [&](std::string_view part) {
    if (!words.empty()) words += ", ";
    words += part;
  };
  auto includer = [](const message_place& at) {
    std::string text = "included from " + at.path;
    if (at.counted) text += ":" + std::to_string(at.counted->line);
    return text;
  };
  auto first_includer = std::find_if(steps.begin(), steps.end(),
                                     [](const message_step& s) { return s.macro.empty(); });
  for (auto step_in = steps.begin(); step_in != first_includer; ++step_in)
    add("in macro " + step_in->macro);
  add(includer(place));
  for (auto step_in = first_includer; step_in != steps.end(); ++step_in)
    add(step_in->macro.empty() ? includer(step_in->includer) : "in macro " + step_in->macro);
  return map.name_of(words);
}

}  // namespace

source_origin file_text_origin::first_byte(source_map_writer& map, std::int32_t outer_chain) const {
  std::string_view path = file_.opened_as.empty() ? file_.path : file_.opened_as;
  return {map.source_of(path), 0, 0, inclusion_chain(map, includer_, outer_chain)};
}

source_origin macro_text_origin::first_byte(source_map_writer& map,
                                            std::int32_t outer_chain) const {
  source_origin origin = map.definition_of(name_);
  // The macro's text is scanned where the text that invokes it is: its way follows.
  std::string words = "in macro " + std::string(name_);
  if (outer_chain >= 0) words += ", " + map.name(outer_chain);
  origin.chain = map.name_of(words);
  return origin;
}

}  // namespace splyx
