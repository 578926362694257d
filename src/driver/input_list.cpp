/*
 * Reads a list block by block and hands its names to the caller as they complete. Bytes go through
 * list_decoder, which gives UTF-8, then through name_list_splitter, which cuts that text at the
 * separator, and each name then passes through platform::name_from_list_text. Both stages keep an
 * unfinished tail between blocks, so at the end the decoder is finished first and its last text
 * given to the splitter before the splitter itself is finished.
 */
#include "driver/input_list.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "base/run_failure.h"
#include "messages/opened_files.h"
#include "platform/files.h"
#include "platform/listed_name.h"
#include "platform/unicode.h"

namespace splyx {

namespace {

constexpr std::size_t read_size = 64 * 1024;

}  // namespace

// The carriage return goes before the test for emptiness, so a line of "\r\n" counts as blank.
// Only one is removed: "b\r\r\n" gives "b\r".
void name_list_splitter::take_name(std::string_view name, const name_taker& take) const {
  if (separator_ == '\n' && name.ends_with('\r')) name.remove_suffix(1);
  if (!name.empty()) take(name);
}

void name_list_splitter::add(std::string_view piece, const name_taker& take) {
  for (std::size_t end; (end = piece.find(separator_)) != std::string_view::npos;) {
    if (partial_.empty()) {
      take_name(piece.substr(0, end), take);
    } else {
      // Only the first name of a piece can have an earlier start. With the pieces "a.t" and
      // "xt\nb\n", "a.txt" is joined here, while "b" is taken straight from the piece.
      partial_.append(piece.substr(0, end));
      // Moved out first, so that the name stays whole while `take` runs.
      std::string name = std::move(partial_);
      // A moved-from string has an unspecified value, and the next name must start from nothing.
      partial_.clear();
      take_name(name, take);
    }
    piece.remove_prefix(end + 1);
  }
  partial_.append(piece);
}

void name_list_splitter::finish(const name_taker& take) {
  // Empty when the text ended with a separator; take_name then skips it.
  std::string name = std::move(partial_);
  partial_.clear();
  take_name(name, take);
}

std::string list_decoder::add(std::string_view piece) {
  if (encoding_ != encoding::undecided) return decode(piece);
  held_.append(piece);
  return decide(false);
}

std::string list_decoder::decide(bool ended) {
  static constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
  static constexpr std::string_view little_endian_mark = "\xFF\xFE";
  static constexpr std::string_view big_endian_mark = "\xFE\xFF";
  std::string_view start = held_;
  // A shorter start that could still become a mark waits for more.
  if (!ended && start.size() < utf8_mark.size() && utf8_mark.starts_with(start)) return {};
  // A lone FF or FE may be half of a UTF-16 mark. Once the list has ended nothing can complete it,
  // so it is then judged as it stands.
  if (!ended && start.size() < 2 &&
      (little_endian_mark.starts_with(start) || big_endian_mark.starts_with(start))) {
    return {};
  }
  std::size_t mark = 0;
  if (start.starts_with(utf8_mark)) {
    encoding_ = encoding::as_is;
    mark = utf8_mark.size();
  } else if (start.starts_with(little_endian_mark)) {
    encoding_ = encoding::utf16_little_endian;
    mark = 2;
  } else if (start.starts_with(big_endian_mark)) {
    encoding_ = encoding::utf16_big_endian;
    mark = 2;
  } else {
    encoding_ = without_mark(ended);
    if (encoding_ == encoding::undecided) return {};
  }
  // Copied out and cleared first, because decode appends its argument to held_ for UTF-16 and
  // would otherwise take these bytes twice.
  std::string rest = held_.substr(mark);
  held_.clear();
  return decode(rest);
}

list_decoder::encoding list_decoder::without_mark(bool ended) {
  if (separator_ != '\n' || !platform::lists_may_be_unmarked_utf16) return encoding::as_is;
  // looked_at_ lasts between calls, so a long first line that arrives in many pieces is looked at
  // once, not again from its start. An odd last byte waits for its partner.
  for (; looked_at_ + 1 < held_.size(); looked_at_ += 2) {
    if (held_[looked_at_] == '\0' || held_[looked_at_ + 1] != '\0') return encoding::as_is;
    if (held_[looked_at_] == '\n') return encoding::utf16_little_endian;
  }
  if (!ended) return encoding::undecided;
  // A list of one line without its line end.
  bool pairs = looked_at_ > 0 && looked_at_ == held_.size();
  // "a\0b\0" is all pairs, 4 of 4 bytes, and so UTF-16; "a\0b" stops at 2 of 3 and an empty list
  // at 0, so both stay as they are.
  return pairs ? encoding::utf16_little_endian : encoding::as_is;
}

std::string list_decoder::decode(std::string_view bytes) {
  if (encoding_ == encoding::as_is) return std::string(bytes);
  held_.append(bytes);
  bool big_endian = encoding_ == encoding::utf16_big_endian;
  std::size_t units = held_.size() / 2;
  auto unit_at = [&](std::size_t index) {
    auto first = static_cast<unsigned char>(held_[2 * index]);
    auto second = static_cast<unsigned char>(held_[2 * index + 1]);
    // The bytes 3D D8 give D83D in little endian: the second byte is the high one.
    return static_cast<wchar_t>(big_endian ? first << 8 | second : second << 8 | first);
  };
  // A leading surrogate waits for the one that completes it.
  if (units > 0 && unit_at(units - 1) >= 0xD800 && unit_at(units - 1) < 0xDC00) --units;
  std::wstring text(units, L'\0');
  for (std::size_t index = 0; index < units; ++index)
    text[index] = unit_at(index);
  // At most three bytes stay: a leading surrogate and half of the unit after it.
  held_.erase(0, 2 * units);
  return platform::utf16_to_utf8(text);
}

std::string list_decoder::finish() {
  std::string text = encoding_ == encoding::undecided ? decide(true) : std::string();
  // What UTF-16 holds at its end is a unit cut off.
  bool cut_off = !held_.empty();
  held_.clear();
  // One U+FFFD stands for all that is left, be it one byte or three.
  if (cut_off) text += "\xEF\xBF\xBD";
  return text;
}

void for_each_listed_name(run_state& run, const input_argument& list_argument,
                          const name_taker& take) {
  std::string_view list_name = list_argument.name;
  std::string option(list_option(list_argument.what));
  std::string name(list_name);
  std::optional<platform::file> list;
  std::string opened_name = name;
  if (list_name == "-") {
    list = platform::file::standard_input();
  } else {
    list = platform::file::open_for_reading(name, &opened_name);
    // The output depends on the list as on its files: a line added is a change. Make need
    // not know the list, so it gets an empty rule as an included file does.
    if (list) run.opened_inputs.note(opened_name, input_origin::indirect);
  }
  if (!list) {
    throw run_failure("splyx: unable to open " + option + " list " + name + "\n").because(errno);
  }
  // A list is an input: as the output, it would be overwritten by what it lists.
  refuse_if_output(run.output_stream, *list, name);
  if (run.messages.traces()) {
    opened_record opened;
    opened.name = name;
    opened.path = opened_name;
    opened.how = found_by::list_of_names;
    run.messages.trace(opened);
  }
  auto buffer = std::make_unique<char[]>(read_size);
  char separator = list_argument.what == input_argument::kind::nul_separated_list ? '\0' : '\n';
  name_list_splitter splitter(separator);
  list_decoder decoder(separator);
  auto take_name = [&](std::string_view listed) { take(platform::name_from_list_text(listed)); };
  for (;;) {
    // Names of earlier blocks have already been taken when a later read fails.
    platform::read_result got = list->read(buffer.get(), read_size);
    if (got.error != 0) {
      throw run_failure("splyx: unable to read " + option + " list " + name + "\n")
          .because(got.error);
    }
    if (got.count == 0) break;
    splitter.add(decoder.add(std::string_view(buffer.get(), got.count)), take_name);
  }
  // This text can hold whole names: a short UTF-16 list without a mark or a line end is held back
  // until now.
  splitter.add(decoder.finish(), take_name);
  splitter.finish(take_name);
}

}  // namespace splyx
