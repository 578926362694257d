#include "substitution/macro_table.h"

#include "text/scanner.h"

namespace splyx {

std::uint64_t macro_table::hash_of(std::string_view name) {
  // FNV-1a: names are short, and an inline loop beats a call into the library's hash.
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

namespace {

std::uint32_t tag_of(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash >> 32);
}

}  // namespace

std::size_t macro_table::slot_of(std::string_view name, std::uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    const slot& candidate = slots_[at];
    if (candidate.index == 0) return at;
    if (candidate.hash_tag == tag_of(hash) &&
        definitions_[candidate.index - 1].definition.name == name) {
      return at;
    }
  }
}

const macro_def* macro_table::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  std::uint32_t index = slots_[slot_of(name, hash_of(name))].index;
  return index == 0 ? nullptr : &definitions_[index - 1].definition;
}

void macro_table::define(std::string_view name, std::string_view text) {
  macro_def definition{std::string(name), std::string(text), nullptr};
  if (holds_directive(text)) definition.text_to_scan = std::make_shared<const std::string>(text);
  if (slots_.empty() || (definitions_.size() + 1) * 2 > slots_.size()) grow();
  std::uint64_t hash = hash_of(name);
  slot& place = slots_[slot_of(name, hash)];
  if (place.index != 0) {
    definitions_[place.index - 1].definition = std::move(definition);
    return;
  }
  definitions_.push_back({hash, std::move(definition)});
  place = {static_cast<std::uint32_t>(definitions_.size()), tag_of(hash)};
}

void macro_table::grow() {
  slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, slot{0, 0});
  std::size_t mask = slots_.size() - 1;
  for (std::uint32_t index = 1; index <= definitions_.size(); ++index) {
    std::uint64_t hash = definitions_[index - 1].hash;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at].index != 0)
      at = (at + 1) & mask;
    slots_[at] = {index, tag_of(hash)};
  }
}

void macro_table::clear() {
  slots_.clear();
  definitions_.clear();
}

}  // namespace splyx
