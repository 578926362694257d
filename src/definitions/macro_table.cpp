#include "definitions/macro_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "keywords/directive_search.h"

namespace splyx {

static_assert(sizeof(macro_def) == 8 && alignof(macro_def) <= 8,
              "a definition's header is one unit of the arena");
static_assert(std::is_trivially_destructible_v<macro_def>, "a definition is rewritten in place");

const macro_def::held_text macro_def::no_text_to_scan;

name_key macro_table::key_of(std::string_view name) {
  if (name.size() >= sizeof(std::uint64_t)) return key_of(name.data(), name.size());
  // Too short to load from: the word is made of its bytes.
  std::uint64_t word = 0;
  std::memcpy(&word, name.data(), name.size());
  return {name.data(), word, static_cast<std::uint32_t>(name.size()),
          hash_of(name.data(), name.size(), word)};
}

const macro_def* macro_table::find(std::string_view name) const {
  // A name too long for a definition's size was never kept.
  if (name.size() > macro_def::longest_name) return nullptr;
  return find(key_of(name));
}

inline macro_table::place_type macro_table::allocate(std::size_t units) {
  // Most definitions go where the last one ended, with no call.
  if (units <= most_units_shared && next_place_ + units <= window_end_) {
    auto place = static_cast<place_type>(next_place_);
    next_place_ += units;
    return place;
  }
  return allocate_past_window(units);
}

void macro_table::define(std::string_view name, std::string_view text) {
  // As no invocation could name it, it need not be kept.
  if (name.size() > macro_def::longest_name) return;
  const name_key key = key_of(name);
  // A text with a keyword lives apart, where a scan of it keeps its own share.
  const bool to_scan = holds_directive(text);
  const bool apart = to_scan || text.size() >= macro_def::text_held_apart;
  // At most half full: a probe mostly ends at its first record.
  if ((size_ + 1) * 2 > records_.size()) grow(records_.empty() ? 64 : records_.size() * 2);
  record& found = record_of(key);
  macro_def::held_text* held = nullptr;
  if (apart) {
    if (free_held_.empty()) {
      held = &held_.emplace_back();
    } else {
      held = free_held_.back();
      free_held_.pop_back();
    }
    *held = std::make_shared<const std::string>(text);
  }
  const macro_def header(static_cast<std::uint32_t>(name.size()),
                         !apart    ? static_cast<std::uint32_t>(text.size())
                         : to_scan ? macro_def::text_to_scan_apart
                                   : macro_def::text_held_apart);
  const std::size_t units = units_of(header);
  if (found.place == no_place) {
    ++size_;
    found.hash = key.hash;
  } else {
    const macro_def& old = *def_at(found.place);
    release_held(old);
    // A text of the same size in units takes the old one's place: a macro redefined over and
    // over leaves nothing behind.
    if (units_of(old) == units) {
      write_def(found.place, units, header, name, text, held);
      return;
    }
    units_held_ -= units_of(old);
    units_left_ += units_of(old);
  }
  found.place = allocate(units);
  units_held_ += units;
  write_def(found.place, units, header, name, text, held);
  if (units_left_ * unit >= least_compacted && units_left_ > units_held_) compact();
}

macro_table::record& macro_table::record_of(const name_key& key) {
  std::size_t mask = records_.size() - 1;
  for (std::size_t at = key.hash & mask;; at = (at + 1) & mask) {
    record& found = records_[at];
    if (found.place == no_place) return found;
    if (found.hash == key.hash && def_at(found.place)->has_name(key)) return found;
  }
}

std::size_t macro_table::units_of(const macro_def& def) {
  std::size_t text = def.holds_text() ? def.text_size_ : sizeof(const macro_def::held_text*);
  return (sizeof(macro_def) + macro_def::name_room(def.name_size_) + text + unit - 1) / unit;
}

macro_table::place_type macro_table::allocate_past_window(std::size_t units) {
  // The first window is shared, so that place 0, which its first unit would have, names none.
  if (units > most_units_shared && !windows_.empty()) {
    std::size_t windows = (units + window_units - 1) / window_units;
    if (windows_.size() + windows > most_windows) throw std::bad_alloc();
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(units * unit));
    auto place = static_cast<place_type>(windows_.size() << window_shift);
    char* start = blocks_.back().get();
    for (std::size_t window = 0; window < windows; ++window)
      windows_.push_back(start + window * window_units * unit);
    return place;
  }
  if (windows_.size() + 1 > most_windows) throw std::bad_alloc();
  const bool first = windows_.empty();
  next_place_ = windows_.size() << window_shift;
  // The first window's first unit stays unused: place 0 names no definition.
  const std::size_t needed = first ? units + 1 : units;
  const std::size_t grown = std::min(window_units, first_window_units << windows_.size());
  const std::size_t window_size = std::max(needed, grown);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(window_size * unit));
  windows_.push_back(blocks_.back().get());
  window_end_ = next_place_ + window_size;
  if (first) ++next_place_;
  auto place = static_cast<place_type>(next_place_);
  next_place_ += units;
  return place;
}

void macro_table::write_def(place_type place, std::size_t units, const macro_def& header,
                            std::string_view name, std::string_view text,
                            const macro_def::held_text* held) {
  char* at = windows_[place >> window_shift] + (place & (window_units - 1)) * unit;
  auto* def = new (at) macro_def(header);
  char* name_at = at + sizeof(macro_def);
  char* text_at = name_at + macro_def::name_room(name.size());
  // The bytes after the name, which a comparison loads, and those after the text are zeros
  // rather than whatever the arena held: the last word of each is cleared before the bytes
  // are copied over it. Every other word is copied whole.
  constexpr std::uint64_t zeros = 0;
  std::memcpy(text_at - unit, &zeros, unit);
  std::memcpy(at + (units - 1) * unit, &zeros, unit);
  copy_bytes(name_at, name);
  if (held != nullptr) {
    std::memcpy(text_at, &held, sizeof held);
  } else {
    copy_bytes(text_at, text);
  }
  static_cast<void>(def);
}

void macro_table::release_held(const macro_def& def) {
  if (def.holds_text()) return;
  auto* held = const_cast<macro_def::held_text*>(def.held());
  // Emptied so that a redefinition gives the memory back; a scan of the old text keeps its
  // own share of it.
  held->reset();
  free_held_.push_back(held);
}

void macro_table::compact() {
  std::vector<std::unique_ptr<char[]>> old_blocks = std::move(blocks_);
  std::vector<char*> old_windows = std::move(windows_);
  blocks_.clear();
  windows_.clear();
  next_place_ = 0;
  window_end_ = 0;
  for (record& at : records_) {
    if (at.place == no_place) continue;
    const char* def =
        old_windows[at.place >> window_shift] + (at.place & (window_units - 1)) * unit;
    std::size_t units = units_of(*reinterpret_cast<const macro_def*>(def));
    at.place = allocate(units);
    std::memcpy(def_at(at.place), def, units * unit);
  }
  units_left_ = 0;
}

void macro_table::grow(std::size_t count) {
  std::vector<record> old(count);
  old.swap(records_);
  const std::size_t mask = records_.size() - 1;
  for (const record& moved : old) {
    if (moved.place == no_place) continue;
    std::size_t at = moved.hash & mask;
    while (records_[at].place != no_place)
      at = (at + 1) & mask;
    records_[at] = moved;
  }
}

}  // namespace splyx
