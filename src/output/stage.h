// A stage that the output's text passes through on its way into the sink's buffer.
#pragma once

#include <string_view>

#include "output/text_origin.h"

namespace splyx {

class output_sink;

/// A step between the writers of the text (the reader, the scanner, the handlers) and the
/// sink's buffer: the source map with its line markers, the line ends of text mode. The
/// writers call the sink alone, which hands everything to its first stage when it has one;
/// each stage passes what it makes of the text on to the next. Only the first stage hears
/// where the text comes from.
class output_stage {
 public:
  /// Takes `bytes` on their way out.
  virtual void write(std::string_view bytes) = 0;
  /// Takes `bytes`, which stand in no text but come from its byte at `at` (the date).
  virtual void write_at(std::string_view bytes, const char* at) {
    static_cast<void>(at);
    write(bytes);
  }
  /// Follows `bytes` of the text of now, which reach the destination by another way (from a
  /// view of the file). Only where every stage passes_views().
  virtual void follow_viewed(std::string_view bytes) { static_cast<void>(bytes); }
  /// Whether the bytes of a view may go to the destination as they are, around the stage.
  virtual bool passes_views() const { return true; }

  /// The writers go on from a text that begins at `start` in memory, from `origin`: until
  /// leave_text, what they write from that memory is a copy of the text, in order.
  virtual void enter_text(const text_origin& origin, const char* start) {
    static_cast<void>(origin);
    static_cast<void>(start);
  }
  /// The text that began last ends; the one before it goes on.
  virtual void leave_text() {}
  /// The text of now goes on at `start` in memory (the next block of its file).
  virtual void move_text(const char* start) { static_cast<void>(start); }
  /// The bytes of the text of now up to `to` are passed without being written.
  virtual void pass_text(const char* to) { static_cast<void>(to); }
  /// The text of the macro `name` begins at `at` in the text of now.
  virtual void note_definition(std::string_view name, const char* at) {
    static_cast<void>(name);
    static_cast<void>(at);
  }
  /// From here until end_verbatim, the text is written byte for byte (verbatim_text): a stage
  /// that changes bytes leaves them as they are. Every stage hears it, not only the first.
  virtual void begin_verbatim() {}
  /// The text that begin_verbatim began ends.
  virtual void end_verbatim() {}

 protected:
  output_stage() = default;
  output_stage(const output_stage&) = delete;
  output_stage& operator=(const output_stage&) = delete;
  ~output_stage() = default;
  /// Hands `bytes` to the next stage, or into the sink's buffer after the last.
  void pass_on(std::string_view bytes);

 private:
  friend class output_sink;
  output_stage* next_ = nullptr;
  output_sink* sink_ = nullptr;
};

/// Writes a carriage return before each line feed that has none, as Windows' text mode
/// writes the output; a carriage return and line feed pair stays as it is, and so is a text
/// written verbatim.
class crlf_stage final : public output_stage {
 public:
  void write(std::string_view bytes) override;
  bool passes_views() const override { return false; }
  void begin_verbatim() override { ++verbatim_texts_; }
  void end_verbatim() override { --verbatim_texts_; }

 private:
  // The last byte taken, so that a pair split between two writes is still a pair.
  char last_byte_ = 0;
  // How many texts written verbatim are going on: what they include is theirs too.
  int verbatim_texts_ = 0;
};

}  // namespace splyx
