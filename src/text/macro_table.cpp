#include "text/macro_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "output/sink.h"
#include "text/directive_search.h"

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

const macro_def* macro_table::find(std::string_view name) {
  std::optional<name_lookup> lookup = lookup_of_names();
  if (!lookup || name.size() > longest_name) return nullptr;
  return lookup->find(key_of(name));
}

inline macro_table::place_type macro_table::allocate(std::size_t units) {
  // Most definitions go where the last one ended, with no call.
  if (units <= most_units_shared && next_place_ + units <= window_end_) {
    auto place = static_cast<place_type>(next_place_);
    next_place_ += units;
    return place;
  }
  return allocate_elsewhere(units);
}

void macro_table::define(std::string_view name, std::string_view text) {
  if (name.size() > longest_name) return;
  define(key_of(name), text);
}

void macro_table::define(const name_key& key, std::string_view text) {
  const std::string_view name(key.bytes, key.size);
  // A text with a keyword lives apart, where a scan of it keeps its own share.
  const bool to_scan = holds_directive(text);
  const bool apart = to_scan || text.size() >= macro_def::text_held_apart;
  if (!unrecorded_.empty()) {
    // Among definitions whose records wait, a plain one waits as well (such as the one that
    // the end of a block cut from a run of them).
    if (!apart && !name.empty()) {
      define_plain(key, text);
      return;
    }
    record_unrecorded();
  }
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
  if (units_left_ * unit >= least_gathered && units_left_ > units_held_) gather();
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

macro_table::arena_block macro_table::new_block(std::size_t bytes, block_bytes contents) {
  // Zeros from the C library cost nothing for a large block, whose pages the system gives
  // cleared, and are written only as they are used.
  void* block = contents == block_bytes::zeros ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return arena_block(static_cast<std::byte*>(block));
}

macro_table::huge_block macro_table::new_huge_block(std::size_t bytes, block_bytes contents) {
  arena_block owner = new_block(bytes + platform::huge_page_size, contents);
  const auto address = reinterpret_cast<std::uintptr_t>(owner.get());
  const std::size_t lead =
      (platform::huge_page_size - address % platform::huge_page_size) % platform::huge_page_size;
  std::byte* start = owner.get() + lead;
  platform::advise_huge_pages(start, bytes);
  return {std::move(owner), start};
}

macro_table::place_type macro_table::allocate_elsewhere(std::size_t units) {
  // The first window is shared, so that place 0, which its first unit would have, names none.
  if (units > most_units_shared && !windows_.empty()) {
    std::size_t windows = (units + window_units - 1) / window_units;
    if (windows_.size() + windows > most_windows) throw std::bad_alloc();
    blocks_.push_back(new_block(units * unit, block_bytes::any));
    auto place = static_cast<place_type>(windows_.size() << window_shift);
    char* start = reinterpret_cast<char*>(blocks_.back().get());
    for (std::size_t window = 0; window < windows; ++window)
      windows_.push_back(start + window * window_units * unit);
    return place;
  }
  if (next_place_ + units > window_end_ && windows_.size() == 1 && window_end_ < window_units &&
      next_place_ + units <= window_units) {
    // The first window begins small and doubles as it fills, up to a whole window: most runs
    // define a few macros, and a table is made for every run (and every input of a fuzzer).
    // Nothing outside the table points into it across a definition, so it may move.
    std::size_t capacity = window_end_;
    while (capacity < next_place_ + units)
      capacity *= 2;
    capacity = std::min(capacity, window_units);
    void* grown = std::realloc(blocks_.front().get(), capacity * unit);
    if (grown == nullptr) throw std::bad_alloc();
    static_cast<void>(blocks_.front().release());
    blocks_.front().reset(static_cast<std::byte*>(grown));
    windows_.front() = reinterpret_cast<char*>(blocks_.front().get());
    window_end_ = capacity;
  }
  if (next_place_ + units > window_end_) {
    if (windows_.size() + 1 > most_windows) throw std::bad_alloc();
    bool first = windows_.empty();
    next_place_ = windows_.size() << window_shift;
    // The first window's first unit stays unused: place 0 names no definition.
    std::size_t needed = first ? units + 1 : units;
    // Taken from the system as it is written: a run of a few definitions touches a page.
    std::size_t window_size = std::max(needed, first ? first_window_units : window_units);
    char* window;
    if (first) {
      blocks_.push_back(new_block(window_size * unit, block_bytes::any));
      window = reinterpret_cast<char*>(blocks_.back().get());
    } else {
      // Only a table that has filled its first window reads across megabytes.
      huge_block block = new_huge_block(window_size * unit, block_bytes::any);
      window = reinterpret_cast<char*>(block.start);
      blocks_.push_back(std::move(block.owner));
    }
    window_end_ = next_place_ + std::min(window_size, window_units);
    if (first) ++next_place_;
    windows_.push_back(window);
  }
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

void macro_table::gather() {
  std::vector<arena_block> old_blocks = std::move(blocks_);
  std::vector<char*> old_windows = std::move(windows_);
  blocks_.clear();
  windows_.clear();
  next_place_ = 0;
  window_end_ = 0;
  for (record& at : records_) {
    if (at.place == no_place) continue;
    const macro_def* def = def_at(old_windows.data(), at.place);
    std::size_t units = units_of(*def);
    at.place = allocate(units);
    std::memcpy(def_at(at.place), def, units * unit);
  }
  units_left_ = 0;
}

void macro_table::record_unrecorded() {
  // At most half full once they are all made, even if every name is new.
  const std::size_t most = size_ + unrecorded_.size();
  if (most * 2 > records_.size()) grow(std::max<std::size_t>(64, std::bit_ceil(most * 2)));
  const std::size_t mask = records_.size() - 1;
  // In the order written, each asked for a few ahead: over a million macros a record is
  // mostly not in the cache. (Sorted by their places first, so that the records would be
  // written from one end to the other, they took longer: the definitions, read for the names
  // where a hash is found, were then read at random.)
  constexpr std::size_t ahead = 16;
  for (std::size_t at = 0; at < unrecorded_.size(); ++at) {
    if (at + ahead < unrecorded_.size())
      platform::prefetch_for_writing(&records_[unrecorded_[at + ahead].hash & mask]);
    const record made = unrecorded_[at];
    // The definition itself is read only where a record of the same hash stands: mostly the
    // name is new, and its record is free when the probe reaches it.
    for (std::size_t place = made.hash & mask;; place = (place + 1) & mask) {
      record& found = records_[place];
      if (found.place == no_place) {
        ++size_;
        found = made;
        break;
      }
      if (found.hash != made.hash) continue;
      // The name in the arena goes on with at least a word of its own room.
      const macro_def& def = *def_at(made.place);
      const macro_def& old = *def_at(found.place);
      if (!old.has_name(key_of(def.name_bytes(), def.name_size_))) continue;
      // A later definition of a name already defined.
      release_held(old);
      units_held_ -= units_of(old);
      units_left_ += units_of(old);
      found.place = made.place;
      break;
    }
  }
  unrecorded_.clear();
  if (units_left_ * unit >= least_gathered && units_left_ > units_held_) gather();
}

void macro_table::grow(std::size_t count) {
  const std::span<const record> old = records_;
  arena_block old_owner = std::move(records_owner_);
  const std::size_t bytes = count * sizeof(record);
  // Records over more than a huge page are read at random across megabytes.
  std::byte* start;
  // Zeros are free records: the new ones are not written before the moves.
  static_assert(no_place == 0 && std::is_trivially_copyable_v<record>);
  if (bytes >= platform::huge_page_size) {
    huge_block block = new_huge_block(bytes, block_bytes::zeros);
    records_owner_ = std::move(block.owner);
    start = block.start;
  } else {
    records_owner_ = new_block(bytes, block_bytes::zeros);
    start = records_owner_.get();
  }
  records_ = {reinterpret_cast<record*>(start), count};
  std::size_t mask = records_.size() - 1;
  // Each record moves to a place at random in the new ones: asked for a few records ahead,
  // its place has come into the cache by the time it moves there.
  constexpr std::size_t ahead = 16;
  for (std::size_t from = 0; from < old.size(); ++from) {
    if (from + ahead < old.size())
      platform::prefetch_for_writing(&records_[old[from + ahead].hash & mask]);
    const record& moved = old[from];
    if (moved.place == no_place) continue;
    std::size_t at = moved.hash & mask;
    while (records_[at].place != no_place)
      at = (at + 1) & mask;
    records_[at] = moved;
  }
}

}  // namespace splyx
