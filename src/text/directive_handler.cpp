/*
 * Fills the keyword table in two passes: one puts each entry in its keyword's slot, the next
 * throws if a slot stayed empty.
 */
#include "text/directive_handler.h"

#include <stdexcept>
#include <string>

namespace splyx {

bool directive_handler::take_shortcut(scan_context&, std::string_view, std::size_t&) const {
  return false;
}

handler_table::handler_table(std::initializer_list<entry> entries) {
  for (const entry& given : entries) {
    std::size_t index = keyword_index(given.keyword_);
    // An unknown keyword gives an index past the end, so it is tested before handlers_ is read.
    if (index == directive_keywords.size() || handlers_[index] != nullptr) {
      throw std::logic_error("no keyword, or one given twice: " + std::string(given.keyword_));
    }
    if (given.handler_ != nullptr) {
      handlers_[index] = given.handler_;
    } else {
      handlers_[index] = &functions_[index].emplace(given.function_);
    }
  }
  for (std::size_t index = 0; index < handlers_.size(); ++index) {
    if (handlers_[index] == nullptr) {
      throw std::logic_error("no handler for " + std::string(directive_keywords[index]));
    }
  }
}

}  // namespace splyx
