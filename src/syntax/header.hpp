#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/revisions.hpp"

namespace corvane::syntax {

// Facts of the file's first bytes and last bytes, read on the input as received.
struct HeaderSummary {
  std::optional<std::string> first_linearized_trailer_id;
  std::optional<std::string> last_trailer_id;
  std::size_t offset = 0;  // first "%PDF-"; 0 when there is none
  bool has_valid_header = false;
  bool has_valid_pdfa23_header = false;
  bool has_binary_comment = false;
  bool has_post_eof_data = false;
  bool is_linearized = false;
  bool has_first_linearized_trailer_id = false;
};

// Header line, binary comment, data after the last %%EOF, linearization, and the
// trailer identifiers of the first and last sections of the revision walk.
HeaderSummary inspect_header(std::string_view bytes, const std::vector<Revision>& revisions);

bool has_post_eof_data(std::string_view bytes);
bool is_linearized(std::string_view bytes, std::size_t after_header_line);

}  // namespace corvane::syntax
