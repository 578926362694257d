#include "text/macro_table.h"

#include <type_traits>

#include "text/directive_search.h"

namespace splyx {

static_assert(sizeof(macro_def) == 32 && alignof(macro_def) == 32,
              "two records share a cache line and none straddles one");
static_assert(std::is_trivially_copyable_v<macro_def>, "growth moves records as bytes");

const std::shared_ptr<const std::string> macro_def::no_text_to_scan;

void macro_table::define(std::string_view name, std::string_view text) {
  // At most half full: a probe mostly ends at its first record, and the records in use
  // touch about as many cache lines as in a fuller table.
  if ((size_ + 1) * 2 > records_.size()) grow();
  std::uint32_t hash = hash_of(name);
  macro_def& record = records_[place_of(name, hash)];
  if (record.kind_ == macro_def::kind::free) {
    ++size_;
    record.hash_ = hash;
  }
  fill(record, name, text);
}

void macro_table::fill(macro_def& record, std::string_view name, std::string_view text) {
  // A text with a keyword is always held elsewhere: a scan of it keeps its own share.
  bool to_scan = holds_directive(text);
  if (!to_scan && name.size() + text.size() <= macro_def::record_bytes) {
    release_rest(record);
    record.kind_ = macro_def::kind::inline_text;
    record.name_size_ = static_cast<std::uint8_t>(name.size());
    record.text_size_ = static_cast<std::uint8_t>(text.size());
    std::memcpy(record.bytes_, name.data(), name.size());
    std::memcpy(record.bytes_ + name.size(), text.data(), text.size());
    return;
  }
  macro_def::rest_of_def* rest = take_rest(record);
  if (name.size() <= macro_def::inline_name_with_rest) {
    record.name_size_ = static_cast<std::uint8_t>(name.size());
    std::memcpy(record.bytes_, name.data(), name.size());
    rest->name.clear();
  } else {
    record.name_size_ = macro_def::long_name;
    rest->name.assign(name);
  }
  record.text_size_ = 0;
  if (to_scan) {
    rest->text_to_scan = std::make_shared<const std::string>(text);
    rest->text = std::string();
  } else {
    rest->text.assign(text);
    rest->text_to_scan.reset();
  }
}

macro_def::rest_of_def* macro_table::take_rest(macro_def& record) {
  if (record.kind_ == macro_def::kind::rest_elsewhere) return record.rest();
  macro_def::rest_of_def* rest;
  if (free_rests_.empty()) {
    rest = &rests_.emplace_back();
  } else {
    rest = free_rests_.back();
    free_rests_.pop_back();
  }
  record.kind_ = macro_def::kind::rest_elsewhere;
  std::memcpy(record.bytes_ + macro_def::inline_name_with_rest, &rest, sizeof rest);
  return rest;
}

void macro_table::release_rest(macro_def& record) {
  if (record.kind_ != macro_def::kind::rest_elsewhere) return;
  macro_def::rest_of_def* rest = record.rest();
  // Emptied so that a redefinition gives the memory back; a scan of the old text keeps its
  // own share of it.
  *rest = macro_def::rest_of_def();
  free_rests_.push_back(rest);
}

void macro_table::grow() {
  std::vector<macro_def> old = std::move(records_);
  records_.assign(old.empty() ? 64 : old.size() * 2, macro_def());
  std::size_t mask = records_.size() - 1;
  for (const macro_def& record : old) {
    if (record.kind_ == macro_def::kind::free) continue;
    std::size_t at = record.hash_ & mask;
    while (records_[at].kind_ != macro_def::kind::free)
      at = (at + 1) & mask;
    records_[at] = record;
  }
}

}  // namespace splyx
