// The handlers that carry the directives out, each found by its keyword (base/keywords.h).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "base/keywords.h"

namespace splyx {

struct scan_context;

/// The handler of one directive keyword, as the scanner calls it: the rule of the directive.
/// What the rule works on over a run (the macros, the depth of inclusion) is held elsewhere,
/// in the run or in a state of the handler's own that the driver builds, so a handler stays
/// the same from its making to its end.
class directive_handler {
 public:
  /// Carries out the directive, whatever it holds. On entry `position` indexes the character
  /// just after the keyword in `text`; the handler advances it over whatever it consumes.
  virtual void handle(scan_context& context, std::string_view text,
                      std::size_t& position) const = 0;
  /// The shortcut, for what needs no more than the text: an invocation of a macro whose text
  /// is written as it stands, and the like ones that follow it closely, taken in one loop
  /// with no return to the scanner for each. Carries out the directive when it can, and
  /// perhaps directives and plain text that follow it, all as a scan would, and advances
  /// `position` past the last of them; otherwise returns false, having written and consumed
  /// nothing, and handle() decides. Called only when has_shortcut.
  virtual bool take_shortcut(scan_context& context, std::string_view text,
                             std::size_t& position) const;

  /// Whether take_shortcut can take anything, so that the scanner asks it at all.
  const bool has_shortcut;

 protected:
  constexpr explicit directive_handler(bool with_shortcut = false) : has_shortcut(with_shortcut) {}
  directive_handler(const directive_handler&) = default;
  ~directive_handler() = default;
};

/// A handler that is a plain function, with no shortcut: the stateless directives, and the
/// stand-ins that tests build.
class function_handler final : public directive_handler {
 public:
  using function = void (*)(scan_context& context, std::string_view text, std::size_t& position);

  /// Implicit, so that a table entry can name the function itself.
  constexpr function_handler(function carry_out) : function_(carry_out) {}

  void handle(scan_context& context, std::string_view text, std::size_t& position) const override {
    function_(context, text, position);
  }

 private:
  function function_;
};

/// The handler of every directive keyword, each found by its keyword. A handler given as an
/// object is referred to, and must outlive the table; one given as a plain function is kept
/// in the table.
class handler_table {
 public:
  /// A keyword and its handler.
  class entry {
   public:
    constexpr entry(std::string_view keyword, const directive_handler& handler)
        : keyword_(keyword), handler_(&handler) {}
    /// A handler made on the spot would be gone before the table is used.
    entry(std::string_view keyword, const directive_handler&& handler) = delete;
    constexpr entry(std::string_view keyword, function_handler::function function)
        : keyword_(keyword), function_(function) {}

   private:
    friend class handler_table;
    std::string_view keyword_;
    const directive_handler* handler_ = nullptr;
    function_handler::function function_ = nullptr;
  };

  /// The table of `entries`, which must give each of directive_keywords one handler (else
  /// the program is wrong, and std::logic_error says so).
  handler_table(std::initializer_list<entry> entries);
  /// It refers to handlers of its own.
  handler_table(const handler_table&) = delete;
  handler_table& operator=(const handler_table&) = delete;

  /// The handler of the keyword directive_keywords[index].
  const directive_handler& operator[](std::size_t index) const { return *handlers_[index]; }

 private:
  std::array<const directive_handler*, directive_keywords.size()> handlers_{};
  std::array<std::optional<function_handler>, directive_keywords.size()> functions_;
};

}  // namespace splyx
