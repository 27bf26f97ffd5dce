#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/failures.hpp"
#include "model/page_tree.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::model {

// The pages each of `objects` sits on. A page holds its own dictionary, its content
// streams, its annotations and their appearance streams, and the fonts and XObjects of
// its resources, with those of Type 3 fonts and form XObjects in turn; a structure
// element sits on the page its /Pg names. Objects on no page are left out.
//
// One pass over the pages and the structure tree: an object shared by many pages is
// read once, and only the objects asked about are tracked. Throws PdfError:
// ReferenceDepth (a chain of references longer than the depth limit), TooManyObjects
// (more than max_object_count units of work: objects read and page sets merged).
std::map<core::PdfObjectId, core::PageSpan> locate_on_pages(
    const pdf::ReadingContext& reader, const std::vector<PageEntry>& pages,
    const pdf::PdfDictionary* catalog, const std::set<core::PdfObjectId>& objects);

}  // namespace corvane::model
