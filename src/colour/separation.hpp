#pragma once

// Separation colour spaces that share a colorant name must share their alternate space
// and tint transform. Objects are compared by value, streams by their dictionaries and
// decoded data with compression ignored; each pair and each decoded stream is worked
// out once, and the object graph is trusted only to be finite.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/events.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::colour {

// Structural equivalence of two objects through references.
class ObjectEquivalence {
 public:
  ObjectEquivalence(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits), reader_(document, limits) {}

  // Throws PdfError: ReferenceDepth past the depth bound or on a cycle; a Parse safety
  // limit when a stream decodes past the size bound. Data that cannot be decoded makes
  // two streams differ.
  bool equivalent_pdf_objects(const pdf::PdfObject& left, const pdf::PdfObject& right,
                              std::uint64_t depth);

 private:
  using Pair = std::pair<core::PdfObjectId, core::PdfObjectId>;

  bool equivalent_resolved(const pdf::PdfObject& left, const pdf::PdfObject& right,
                           std::uint64_t depth);
  // The ids are those of the references the streams were reached through, if any.
  bool equivalent_streams(const pdf::PdfStream& left, const core::PdfObjectId* left_id,
                          const pdf::PdfStream& right, const core::PdfObjectId* right_id,
                          std::uint64_t depth);
  // The decoded data, none when it cannot be decoded; kept by id while the budget lasts.
  std::optional<std::string> decoded(const pdf::PdfStream& stream, const core::PdfObjectId* id);

  const pdf::ParsedDocument& document_;
  const core::SafetyLimits limits_;
  const pdf::ReadingContext reader_;
  std::map<Pair, bool> compared_;
  std::set<Pair> comparing_;
  std::map<core::PdfObjectId, std::optional<std::string>> decoded_;
  std::size_t decoded_bytes_kept_ = 0;
};

struct SeparationFindings {
  std::vector<core::RuleFailure> findings;
  // Every inconsistency met, counting again those of an object used by several spaces.
  std::size_t checks = 0;
};

// Compares every Separation reachable from the selected colour spaces with the first one
// seen under the same colorant name.
SeparationFindings inspect_separation_consistency(
    const pdf::ParsedDocument& document,
    const std::vector<content::SelectedColorSpace>& selected_color_spaces,
    const core::SafetyLimits& limits);

}  // namespace corvane::colour
