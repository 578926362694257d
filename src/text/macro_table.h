// The table of defined macros.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefetch.h"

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

/// A name of one to eight bytes as a lookup from one load of it takes it: the hash and the
/// comparison with a record's name each cost a few instructions, with no look at its bytes.
struct short_name_key {
  /// The name's bytes as the machine loads them, with zeros after them.
  std::uint64_t word = 0;
  /// The bits of a loaded word that hold the name.
  std::uint64_t mask = 0;
  std::size_t size = 0;
  std::uint32_t hash = 0;
};

/// A defined macro as the table holds it: a 32-byte record with the name's hash and, when
/// they are short, the name and the text themselves, so that finding and writing a short
/// macro touches one cache line. A longer name or text, and every text that holds a
/// directive keyword, lives in a record of its own that this one points to.
class alignas(32) macro_def {
 public:
  /// The macro's name.
  std::string_view name() const {
    if (name_size_ != long_name) return {bytes_, name_size_};
    return rest()->name;
  }
  /// The replacement text.
  std::string_view text() const {
    if (kind_ == kind::inline_text) return {bytes_ + name_size_, text_size_};
    const rest_of_def* rest = this->rest();
    return rest->text_to_scan ? std::string_view(*rest->text_to_scan) : rest->text;
  }
  /// Whether the record holds the text itself: a short text with no directive keyword, which
  /// text() gives without a look elsewhere.
  bool holds_text() const { return kind_ == kind::inline_text; }
  /// The same text for scanning, when it holds a directive keyword: an invocation scans its
  /// own share of it, which outlives a redefinition made during the scan. Null when the text
  /// holds no keyword and is written as it stands.
  const std::shared_ptr<const std::string>& text_to_scan() const {
    return kind_ == kind::inline_text ? no_text_to_scan : rest()->text_to_scan;
  }

 private:
  friend class macro_table;

  // What does not fit the record: a long name, a long text, a text to scan.
  struct rest_of_def {
    std::string name;  // empty when the name is in the record
    std::string text;  // empty when the text is to be scanned
    std::shared_ptr<const std::string> text_to_scan;
  };
  enum class kind : std::uint8_t { free, inline_text, rest_elsewhere };
  static constexpr std::size_t record_bytes = 24;
  // With the text elsewhere, the record holds a pointer to it after the name.
  static constexpr std::size_t inline_name_with_rest = record_bytes - sizeof(rest_of_def*);
  static constexpr std::uint8_t long_name = 0xff;
  static const std::shared_ptr<const std::string> no_text_to_scan;

  rest_of_def* rest() const {
    rest_of_def* rest;
    std::memcpy(&rest, bytes_ + inline_name_with_rest, sizeof rest);
    return rest;
  }
  bool has_name(std::string_view name) const {
    if (name_size_ != long_name)
      return name.size() == name_size_ && same_short_bytes(bytes_, name.data(), name.size());
    return rest()->name == name;
  }
  // Whether the record holds the name of `key`.
  bool holds_short_name(const short_name_key& key) const {
    // A name this short is always in the record, and the record's bytes go on past it.
    return hash_ == key.hash && name_size_ == key.size &&
           (load<std::uint64_t>(bytes_) & key.mask) == key.word;
  }
  // Whether the `size` bytes (at most record_bytes) at `a` and `b` are the same: a few loads
  // that overlap rather than a call, and none beyond either end.
  static bool same_short_bytes(const char* a, const char* b, std::size_t size) {
    if (size >= 8) {
      for (std::size_t at = 0; at + 8 < size; at += 8) {
        if (load<std::uint64_t>(a + at) != load<std::uint64_t>(b + at)) return false;
      }
      return load<std::uint64_t>(a + size - 8) == load<std::uint64_t>(b + size - 8);
    }
    if (size >= 4) {
      return load<std::uint32_t>(a) == load<std::uint32_t>(b) &&
             load<std::uint32_t>(a + size - 4) == load<std::uint32_t>(b + size - 4);
    }
    for (std::size_t at = 0; at < size; ++at) {
      if (a[at] != b[at]) return false;
    }
    return true;
  }
  template <typename word>
  static word load(const char* at) {
    word value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }

  std::uint32_t hash_ = 0;
  kind kind_ = kind::free;
  // The size of the name in bytes_, or long_name when it is elsewhere.
  std::uint8_t name_size_ = 0;
  // The size of the text in bytes_ after the name, for an inline text.
  std::uint8_t text_size_ = 0;
  // The name and then either the text or a pointer to the rest.
  char bytes_[record_bytes] = {};
};

/// The macros defined in a run, found by name in constant time.
class macro_table {
 public:
  /// Defines `name` with `text`, or gives an existing macro of that name the new text.
  /// Both may point into a text to scan, which its scan holds a share of, but not into the
  /// name or text of another definition.
  void define(std::string_view name, std::string_view text);
  /// The definition of `name`, or null when it is not defined. Valid until the next
  /// definition.
  const macro_def* find(std::string_view name) const {
    if (records_.empty()) return nullptr;
    const macro_def& record = records_[place_of(name, hash_of(name))];
    return record.kind_ == macro_def::kind::free ? nullptr : &record;
  }
  /// The key of the name that the first `size` bytes of `loaded`, 1 to 8, hold.
  static short_name_key short_key_of(std::uint64_t loaded, std::size_t size) {
    std::uint64_t mask = leading_bytes_mask(size);
    std::uint64_t word = loaded & mask;
    return {word, mask, size, short_hash(word, size)};
  }
  /// Lookups of short names in the table as it stands, for a loop that defines nothing
  /// meanwhile: the records' place and mask are the lookup's own copies, which a loop that
  /// also writes bytes can keep in registers.
  class short_lookup {
   public:
    /// As find, for the name of `key`.
    const macro_def* find(const short_name_key& key) const {
      for (std::size_t at = key.hash & mask_;; at = (at + 1) & mask_) {
        const macro_def& record = records_[at];
        if (record.kind_ == macro_def::kind::free) return nullptr;
        if (record.holds_short_name(key)) return &record;
      }
    }
    /// Asks for the record where a lookup of `key` begins to be brought into the cache, so
    /// that the lookup, made a little later, need not wait for memory as long.
    void prefetch(const short_name_key& key) const {
      platform::prefetch_for_reading(&records_[key.hash & mask_]);
    }

   private:
    friend class macro_table;
    short_lookup(const macro_def* records, std::size_t mask) : records_(records), mask_(mask) {}
    const macro_def* records_;
    std::size_t mask_;
  };
  /// The lookups of short names in the table as it stands, valid until the next definition;
  /// none when nothing was ever defined.
  std::optional<short_lookup> lookup_of_short_names() const {
    if (records_.empty()) return std::nullopt;
    return short_lookup(records_.data(), records_.size() - 1);
  }

 private:
  static constexpr std::uint64_t odd = 0x9e3779b97f4a7c15ull;
  // Inline, with the lookup: an invocation costs a few dozen instructions all told.
  static std::uint32_t hash_of(std::string_view name) {
    if (name.size() <= sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, name.data(), name.size());
      return short_hash(word, name.size());
    }
    // Eight bytes at a time, the last eight read again where they overlap: a name of a few
    // words costs a multiplication for each, not one for every byte.
    const char* at = name.data();
    std::size_t left = name.size();
    std::uint64_t hash = odd ^ left;
    for (; left > 8; left -= 8, at += 8)
      hash = mix((hash ^ macro_def::load<std::uint64_t>(at)) * odd);
    return static_cast<std::uint32_t>(
        mix((hash ^ macro_def::load<std::uint64_t>(at + left - 8)) * odd));
  }
  // The hash of a name of `size` bytes, at most eight, that `word` holds as the machine
  // loads them, with zeros after them. One multiplication, where every invocation of a short
  // name waits for the hash before its lookup: a product's bit depends only on the bits
  // below it, so the high half of the name is first folded into the low, and the table's
  // places come from the high half of the product, which every bit of the name then reaches.
  static std::uint32_t short_hash(std::uint64_t word, std::size_t size) {
    std::uint64_t folded = (word ^ (word >> 32)) + size;
    return static_cast<std::uint32_t>((folded * odd) >> 32);
  }
  static std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 32;
    value *= 0xd6e8feb86659fd93ull;
    value ^= value >> 32;
    return value;
  }
  std::size_t place_of(std::string_view name, std::uint32_t hash) const {
    std::size_t mask = records_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const macro_def& record = records_[at];
      if (record.kind_ == macro_def::kind::free) return at;
      if (record.hash_ == hash && record.has_name(name)) return at;
    }
  }
  void fill(macro_def& record, std::string_view name, std::string_view text);
  macro_def::rest_of_def* take_rest(macro_def& record);
  void release_rest(macro_def& record);
  void grow();

  // Open addressing with linear probing over a power-of-two number of records: a probe
  // that misses mostly reads the record beside, in the same or the next cache line.
  std::vector<macro_def> records_;
  // How many records hold a definition: the table grows before it is half full.
  std::size_t size_ = 0;
  // The records' rests, where a pointer to one stays valid, and those free for reuse.
  std::deque<macro_def::rest_of_def> rests_;
  std::vector<macro_def::rest_of_def*> free_rests_;
};

}  // namespace splyx
