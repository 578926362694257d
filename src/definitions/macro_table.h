// The table of defined macros.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_search.h"
#include "base/short_copy.h"
#include "platform/byte_vectors.h"

namespace splyx {

/// The bits of a loaded word that hold its first `size` bytes, 1 to 8.
inline std::uint64_t leading_bytes_mask(std::size_t size) {
  std::uint64_t all = ~std::uint64_t{0};
  std::size_t unused = 8 * (sizeof(std::uint64_t) - size);
  if constexpr (std::endian::native == std::endian::little) {
    return all >> unused;
  } else {
    return all << unused;
  }
}

/// A name as a lookup from the text that holds it takes it: its place, its hash, and for a
/// name of up to eight bytes the word that holds it, so that the comparison with a
/// definition's name costs a few instructions whatever its length. Three words, which the
/// loop of invocations carries from one to the next.
struct name_key {
  /// The name's first byte, in text that goes on for at least eight bytes from there.
  const char* bytes = nullptr;
  /// For a name of up to eight bytes, its bytes as the machine loads them, with zeros after
  /// them; for a longer one, its first eight bytes.
  std::uint64_t word = 0;
  /// The name's size: a longer name is never kept (macro_table::longest_name).
  std::uint32_t size = 0;
  std::uint32_t hash = 0;
};

/// A defined macro as the table holds it: a header in the table's arena, with the name, its
/// last word filled with zeros, and then the text right after it, so that finding and writing
/// a macro touches one place in memory. A text that holds a directive keyword lives apart,
/// shared with its scans, and a pointer to it stands in its place.
class macro_def {
 public:
  /// The macro's name.
  std::string_view name() const { return {name_bytes(), name_size_}; }
  /// The replacement text.
  std::string_view text() const {
    if (holds_text()) return {text_bytes(), text_size_};
    return **held();
  }
  /// Whether the text stands right after the name: a text with no directive keyword, which
  /// text() gives without a look elsewhere.
  bool holds_text() const { return text_size_ < text_held_apart; }
  /// Whether the text stands right after the name and has at most `size` bytes, in one test.
  bool holds_text_of_at_most(std::uint32_t size) const { return text_size_ <= size; }
  /// text(), for a definition whose text stands right after its name of `name_size` bytes,
  /// one or more: the name's room from the size the lookup already holds.
  std::string_view text_after_name_of(std::size_t name_size) const {
    return {name_bytes() + ((name_size + 7) & ~std::size_t{7}), text_size_};
  }
  /// The same text for scanning, when it holds a directive keyword: an invocation scans its
  /// own share of it, which outlives a redefinition made during the scan. Null when the text
  /// holds no keyword and is written as it stands.
  const std::shared_ptr<const std::string>& text_to_scan() const {
    return text_size_ == text_to_scan_apart ? *held() : no_text_to_scan;
  }

 private:
  friend class macro_table;
  using held_text = std::shared_ptr<const std::string>;

  // text_size_ for a text apart: one to scan, or one too long for the size's 32 bits, which is
  // written as it stands all the same.
  static constexpr std::uint32_t text_to_scan_apart = 0xffffffff;
  static constexpr std::uint32_t text_held_apart = 0xfffffffe;
  // The longest name kept: its size has 32 bits.
  static constexpr std::size_t longest_name = 0xffffffff;
  static const held_text no_text_to_scan;

  macro_def(std::uint32_t name_size, std::uint32_t text_size)
      : name_size_(name_size), text_size_(text_size) {}

  // The name comes right after the header, in whole words, at least one.
  static std::size_t name_room(std::size_t size) {
    return std::max<std::size_t>((size + 7) / 8, 1) * 8;
  }
  const char* name_bytes() const { return reinterpret_cast<const char*>(this + 1); }
  // Where the text, or the pointer to the text apart, begins.
  const char* text_bytes() const { return name_bytes() + name_room(name_size_); }
  const held_text* held() const {
    const held_text* held;
    std::memcpy(&held, text_bytes(), sizeof held);
    return held;
  }
  // Whether the definition's name is that of `key`.
  bool has_name(const name_key& key) const {
    if (name_size_ != key.size) return false;
    const char* name = name_bytes();
    // The zeros after a short name make its word whole.
    if (key.size <= sizeof(std::uint64_t)) return load_word(name) == key.word;
    // Up to sixteen bytes, two words, the last read again where it overlaps the first; a
    // longer name a vector at a time in the same way: none beyond the end of either name, and
    // no call.
    using bytes = platform::baseline_bytes;
    static_assert(bytes::size <= 2 * sizeof(std::uint64_t));
    if (key.size <= 2 * sizeof(std::uint64_t)) {
      const std::size_t last = key.size - sizeof(std::uint64_t);
      return ((load_word(name) ^ key.word) |
              (load_word(name + last) ^ load_word(key.bytes + last))) == 0;
    }
    return same_bytes<bytes>(name, key.bytes, key.size);
  }

  std::uint32_t name_size_;
  std::uint32_t text_size_;
};

/// The macros defined in a run, found by name in constant time: open addressing over the
/// records of an arena that definitions are written into one after the other.
class macro_table {
  // Where a definition stands in the arena, in units of `unit` bytes: the window that holds
  // it, then the units before it in the window. 0 is never a definition's place.
  using place_type = std::uint32_t;
  static constexpr place_type no_place = 0;
  static constexpr std::size_t unit = 8;
  static constexpr unsigned window_shift = 18;
  static constexpr std::size_t window_units = std::size_t{1} << window_shift;
  // The first window's size in units; each new one is twice the last, up to window_units, so
  // that a run of a few macros takes a page, and one of many a few large blocks.
  static constexpr std::size_t first_window_units = 512;
  // A definition larger than this has a block of its own, so that the end of a window,
  // where the next definition does not fit, wastes little.
  static constexpr std::size_t most_units_shared = window_units / 8;
  // Places have 32 bits: the windows they name hold 32 GiB of definitions at once.
  static constexpr std::size_t most_windows = (std::size_t{1} << 32) >> window_shift;
  // The arena is compacted, leaving behind what redefinitions replaced, when that is at least this
  // much and more than what definitions hold.
  static constexpr std::size_t least_compacted = std::size_t{1} << 20;

  // A place in the table: the name's hash, so that most probes that miss look at no
  // definition, and where the definition is.
  struct record {
    std::uint32_t hash;
    place_type place;
  };

 public:
  /// Defines `name` with `text`, or gives an existing macro of that name the new text.
  /// Both may point into a text to scan, which its scan holds a share of, but not into the
  /// name or text of another definition.
  void define(std::string_view name, std::string_view text);
  /// The definition of `name`, or null when it is not defined. Valid until the next
  /// definition.
  const macro_def* find(std::string_view name) const;
  /// find, for the name of `key` (key_of).
  const macro_def* find(const name_key& key) const {
    if (records_.empty()) return nullptr;
    const std::size_t mask = records_.size() - 1;
    for (std::size_t at = key.hash & mask;; at = (at + 1) & mask) {
      const record found = records_[at];
      if (found.place == no_place) return nullptr;
      if (found.hash == key.hash) {
        const macro_def* def = def_at(found.place);
        if (def->has_name(key)) return def;
      }
    }
  }
  /// The key of the name of `size` bytes, 1 or more, at `bytes`, in text that goes on for at
  /// least eight bytes from there.
  static name_key key_of(const char* bytes, std::size_t size) {
    return size <= sizeof(std::uint64_t) ? short_key_of(bytes, size) : long_key_of(bytes, size);
  }
  /// The key of `name`, which need not be followed by more text.
  static name_key key_of(std::string_view name);
  /// How many macros are defined.
  std::size_t size() const { return size_; }

 private:
  // key_of, for a name of 1 to 8 bytes: one load, a mask and one multiplication.
  static name_key short_key_of(const char* bytes, std::size_t size) {
    std::uint64_t word = load_word(bytes) & leading_bytes_mask(size);
    return {bytes, word, static_cast<std::uint32_t>(size), short_hash(word, size)};
  }
  // key_of, for a name of more than eight bytes: its first word needs no mask.
  static name_key long_key_of(const char* bytes, std::size_t size) {
    std::uint64_t word = load_word(bytes);
    return {bytes, word, static_cast<std::uint32_t>(size), hash_of(bytes, size, word)};
  }
  macro_def* def_at(place_type place) const {
    return reinterpret_cast<macro_def*>(windows_[place >> window_shift] +
                                        (place & (window_units - 1)) * unit);
  }

  static constexpr std::uint64_t odd = 0x9e3779b97f4a7c15ull;
  // The hash of the name of `size` bytes at `bytes`, whose first eight `first` holds as
  // key_of loads them. Every invocation waits for the hash before its lookup, so a name of up
  // to 32 bytes takes one multiplication, whatever its size: its words are put together, each
  // turned by its own number of bits, and where two of them hold the same bytes (the last word
  // overlaps the one before it) their turns are an odd number of bits apart, so that a byte
  // that differs never cancels out. A longer name takes one for each word. A product's bit
  // depends only on the bits below it, so the high half is first folded into the low, and the
  // table's places come from the top bits of the last product (finish), which every bit of the
  // name then reaches.
  static std::uint32_t hash_of(const char* bytes, std::size_t size, std::uint64_t first) {
    if (size <= sizeof(std::uint64_t)) return short_hash(first, size);
    // The name's last eight bytes, which may overlap the word before them.
    const char* const last = bytes + size - sizeof(std::uint64_t);
    if (size <= 2 * sizeof(std::uint64_t)) return finish(pair(size ^ first, load_word(last)));
    // Up to 32 bytes, four words (the third none when the last follows the second): one
    // multiplication, and no branch. The words are turned by 0, 39, 9 and 48 bits: the last
    // overlaps the second or the third, by an odd number of bits apart, so that no byte that
    // two words hold cancels out. (The turns are those under which names that differ in one
    // byte, wherever it stands, spread best over the places that finish gives.)
    const std::uint64_t second = load_word(bytes + 8);
    if (size <= 4 * sizeof(std::uint64_t)) {
      const std::uint64_t third = size > 3 * sizeof(std::uint64_t) ? load_word(bytes + 16) : 0;
      return finish(
          pair(size ^ first ^ std::rotl(third, 9), second ^ std::rotl(load_word(last), 9)));
    }
    // A longer name, which no benchmark of invocations holds, a word at a time.
    std::uint64_t hash = fold((fold(first) + size) * odd ^ second) * odd;
    for (const char* at = bytes + 16; at < last; at += sizeof(std::uint64_t))
      hash = fold(hash ^ load_word(at)) * odd;
    return finish(fold(hash ^ load_word(last)) * odd);
  }
  // One multiplication for two words, the second turned by an odd number of bits.
  static std::uint64_t pair(std::uint64_t low, std::uint64_t high) {
    return fold(low ^ std::rotl(high, 39)) * odd;
  }
  // The hash of the last product: its high half with the bytes in the other order, so that a
  // table's place, its low bits, comes from the product's top bits, the ones that every bit
  // of the name reaches best; the same cost as a shift. A million names that count up
  // (`d0000000`, `d0000001`, ...), placed from the bits just above the middle, formed runs of
  // records that each insert walked some eight records of.
  static std::uint32_t finish(std::uint64_t hash) {
    return static_cast<std::uint32_t>(__builtin_bswap64(hash));
  }
  // hash_of, for a name of up to eight bytes that `word` holds.
  static std::uint32_t short_hash(std::uint64_t word, std::size_t size) {
    return finish((fold(word) + size) * odd);
  }
  static std::uint64_t fold(std::uint64_t word) { return word ^ (word >> 32); }

  // The record of the key's name, or the free one where it would go.
  record& record_of(const name_key& key);
  // A new definition in the arena, of `units` units; its place.
  place_type allocate(std::size_t units);
  // allocate, for a definition that does not go where the last one ended: in a block of its
  // own, or in a new window.
  place_type allocate_past_window(std::size_t units);
  // Writes the definition that `header` begins, of `name` and `text`, at `place`, `units`
  // long; `held` is its text apart, or null.
  void write_def(place_type place, std::size_t units, const macro_def& header,
                 std::string_view name, std::string_view text, const macro_def::held_text* held);
  // Gives up the text apart of the definition at `place`, if it has one.
  void release_held(const macro_def& def);
  // Copies `bytes` to `to`.
  static void copy_bytes(char* to, std::string_view bytes) {
    // Most names and texts are short: a few loads, rather than a call.
    if (bytes.size() - 1 < short_piece) {
      copy_short(to, bytes.data(), bytes.size());
    } else if (!bytes.empty()) {
      std::memcpy(to, bytes.data(), bytes.size());
    }
  }
  // Copies every definition into a new arena, leaving behind what redefinitions replaced.
  void compact();
  // Makes the records `count` many, a power of two larger than they are.
  void grow(std::size_t count);
  static std::size_t units_of(const macro_def& def);

  // Open addressing with linear probing over a power-of-two number of records: a probe
  // that misses mostly reads the record beside, in the same cache line.
  std::vector<record> records_;
  // How many records hold a definition: the table grows before it is half full.
  std::size_t size_ = 0;
  // The arena: blocks of memory that definitions are written into one after the other, and
  // the start of each window of window_units units, which a place names. A block of its own
  // spans several windows.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<char*> windows_;
  // The place where the next shared definition goes, and the end of its window.
  std::size_t next_place_ = 0;
  std::size_t window_end_ = 0;
  // Units that definitions hold now, and units that redefinitions left behind.
  std::size_t units_held_ = 0;
  std::size_t units_left_ = 0;
  // The texts apart, where a pointer to one stays valid, and those free for reuse.
  std::deque<macro_def::held_text> held_;
  std::vector<macro_def::held_text*> free_held_;
};

}  // namespace splyx
