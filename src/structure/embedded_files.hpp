#pragma once

// Embedded files: the EmbeddedFiles name tree, the file specifications that carry /EF,
// their associations and MIME types, and whether embedded PDF data is itself a PDF/A
// document. It trusts bounded resolution and the compliance query the engine hands in,
// which holds the nested runs to the document's decode budget and a bounded depth.
#include <cstdint>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "core/failures.hpp"
#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "core/profile.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"
#include "structure/feature_demand.hpp"

namespace corvane::structure {

struct DocumentFeatureSummary;

// How many compliance queries on embedded files may nest inside one another. An embedded
// file that would need a deeper query (a file that embeds itself, a deflate stream that
// inflates to its own container) is not checked, and the finding says so.
inline constexpr std::uint32_t MAX_EMBEDDED_NESTING = 4;

// What the compliance query says of embedded PDF data.
enum class EmbeddedVerdict : std::uint8_t {
  Conforms,
  DoesNotConform,
  // The data, or a file embedded in it, lies deeper than MAX_EMBEDDED_NESTING, and the
  // data does not conform as far as the query could check it.
  NestedTooDeep,
};

// Whether embedded PDF data is a PDF/A-1 or PDF/A-2 document, judged under the profile
// of those it declares: the verdict, or the query's ValidationError.
using ComplianceQuery = std::function<EmbeddedVerdict(std::string_view bytes)>;

// What the checks of embedded files hand the nested runs they start. The runs decode
// within the document's own decode budget, which the query passes on to them.
struct EmbeddedRuns {
  ComplianceQuery query;
};

// A MIME type: "type/subtype", both non-empty, of letters, digits, "+", "-", "." and "_".
bool is_mime_type(std::string_view bytes);

// Adds the file specifications an /AF value names: the value itself when it is a
// reference, and the references in the array it resolves to. Throws PdfError::ReferenceDepth.
void collect_associated_file_specification_ids(const pdf::ReadingContext& reader,
                                               const pdf::PdfObject* value,
                                               std::set<core::PdfObjectId>& ids);

// The EmbeddedFiles name tree (demand 0x0080 and 0x0100) and the document-wide walk over
// the file specifications with /EF (demand 0x0200 and what it gates). Throws PdfError:
// ReferenceDepth, TooManyObjects (name tree nodes), ContentDecodeLimit and
// TotalDecodedStreamLimit (embedded data), and what a nested run ends with.
void inspect_embedded_files(const pdf::ParsedDocument& document, const pdf::PdfDictionary& catalog,
                            const pdf::PdfDictionary* names,
                            const std::vector<model::PageEntry>& pages,
                            const core::SafetyLimits& limits, FeatureDemand demand,
                            const EmbeddedRuns& runs, DocumentFeatureSummary& summary);

}  // namespace corvane::structure
