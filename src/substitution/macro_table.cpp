#include "substitution/macro_table.h"

#include <type_traits>

#include "text/scanner.h"

namespace splyx {

static_assert(sizeof(macro_def) == 32 && alignof(macro_def) == 32,
              "two records share a cache line and none straddles one");
static_assert(std::is_trivially_copyable_v<macro_def>, "growth moves records as bytes");

const std::shared_ptr<const std::string> macro_def::no_text_to_scan;

namespace {

std::uint64_t load64(const char* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

std::uint64_t load32(const char* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

std::uint64_t mix(std::uint64_t value) {
  value ^= value >> 32;
  value *= 0xd6e8feb86659fd93ull;
  value ^= value >> 32;
  return value;
}

}  // namespace

inline std::uint32_t macro_table::hash_of(std::string_view name) {
  // Eight bytes at a time, the last stretch read by two overlapping loads: a name of a few
  // bytes costs two multiplications, not one for every byte.
  constexpr std::uint64_t odd = 0x9e3779b97f4a7c15ull;
  const char* at = name.data();
  std::size_t left = name.size();
  std::uint64_t hash = odd ^ left;
  for (; left > 8; left -= 8, at += 8)
    hash = mix((hash ^ load64(at)) * odd);
  std::uint64_t last = 0;
  if (left >= 4) {
    last = load32(at) | load32(at + left - 4) << 32;
  } else if (left > 0) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(at[i] & 0xff); };
    last = byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
  }
  return static_cast<std::uint32_t>(mix((hash ^ last) * odd));
}

inline std::size_t macro_table::place_of(std::string_view name, std::uint32_t hash) const {
  std::size_t mask = records_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const macro_def& record = records_[at];
    if (record.kind_ == macro_def::kind::free) return at;
    if (record.hash_ == hash && record.has_name(name)) return at;
  }
}

const macro_def* macro_table::find(std::string_view name) const {
  if (records_.empty()) return nullptr;
  const macro_def& record = records_[place_of(name, hash_of(name))];
  return record.kind_ == macro_def::kind::free ? nullptr : &record;
}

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

void macro_table::clear() {
  records_.clear();
  size_ = 0;
  rests_.clear();
  free_rests_.clear();
}

}  // namespace splyx
