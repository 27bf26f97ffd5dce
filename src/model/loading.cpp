#include "model/loading.hpp"

#include "syntax/repair.hpp"

namespace corvane::model {

bool header_is_offset(std::string_view bytes) {
  const std::size_t header = bytes.find("%PDF-");
  return header != std::string_view::npos && header > 0;
}

std::optional<std::string> repair_for_reader(std::string_view bytes) {
  std::string copy(bytes);
  const std::size_t header = bytes.size() < 5 ? std::string_view::npos : bytes.find("%PDF-");
  bool changed = syntax::repair_header_syntax(copy);
  if (header != std::string_view::npos) {
    changed = syntax::repair_offsets_for_header(copy, header) || changed;
  }
  changed = syntax::repair_startxref_whitespace(copy) || changed;
  changed = syntax::repair_xref_entry_eols(copy) || changed;
  changed = syntax::repair_xref_syntax(copy) || changed;
  changed = syntax::repair_xref_offsets(copy) || changed;
  changed = syntax::repair_hex_strings(copy) || changed;
  if (!changed) return std::nullopt;
  return copy;
}

}  // namespace corvane::model
