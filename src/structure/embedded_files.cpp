/*
 * Finds embedded-file specifications and records the embedded-file rule findings in a
 * DocumentFeatureSummary. Depending on the FeatureDemand, inspect_embedded_files takes up to two
 * paths. NameTreeWalk reads the catalog's /EmbeddedFiles name tree and judges each value of its
 * /Names arrays. inspect_file_specifications scans every dictionary with /EF in the object table,
 * checking /F and /UF, /AFRelationship, /AF association and stream MIME subtypes, and asks
 * EmbeddedPdfCheck, through EmbeddedRuns, whether the stream data is itself a conforming PDF.
 */
#include "structure/embedded_files.hpp"

#include <map>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "model/file_specification.hpp"
#include "pdf/error.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"
#include "structure/document_features.hpp"

namespace corvane::structure {
namespace {

using core::PdfObjectId;
using core::RuleFailure;

constexpr const char* MISSING_OR_EMPTY_F_OR_UF =
    "embedded-file specification is missing or has an empty /F or /UF";

// The slash is left to is_mime_type, which allows exactly one.
bool is_mime_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

// Fails when either key is absent or holds an empty string.
bool has_both_names(const pdf::ReadingContext& reader,
                    const pdf::PdfDictionary& file_specification) {
  return reader.has_non_empty_string(file_specification, "F") &&
         reader.has_non_empty_string(file_specification, "UF");
}

// The walk of one EmbeddedFiles name tree. A node shared by several parents is read
// once; a node that is its own ancestor ends the walk.
class NameTreeWalk {
 public:
  // The two demand flags are read once here and consulted for every value.
  NameTreeWalk(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
               FeatureDemand demand, DocumentFeatureSummary& summary)
      : reader_(document, limits),
        embedded_files_(demand.contains(FeatureDemand::EMBEDDED_FILES_NAME_TREE)),
        file_names_(demand.contains(FeatureDemand::EMBEDDED_FILE_NAMES)),
        summary_(summary) {}

  // Walks with an explicit stack of the nodes being read, so that the depth a file
  // builds costs memory, not call depth.
  void walk(const pdf::PdfObject& root) {
    // Each entry is one node on the current path: its kids, the next kid to enter, and its id when
    // it was stored as a reference.
    struct Open {
      const pdf::PdfArray* kids;
      std::size_t next = 0;
      std::optional<PdfObjectId> id;
    };
    std::vector<Open> open;
    const auto enter = [&](const pdf::PdfObject& stored) {
      // depth is the number of open ancestors. The root enters at 0, and the walk throws once a
      // node would sit more than max_depth levels down.
      const std::uint64_t depth = open.size();
      if (depth > reader_.max_depth()) {
        throw core::PdfError(core::pdf_errors::ReferenceDepth{reader_.max_depth()});
      }
      const std::uint64_t max_nodes = reader_.limits().max_object_count;
      // This count is taken before the revisit check, so a shared node that is skipped still uses
      // up one of max_object_count.
      if (++nodes_ > max_nodes) {
        throw core::PdfError(core::pdf_errors::TooManyObjects{nodes_, max_nodes});
      }
      std::optional<PdfObjectId> id;
      if (const PdfObjectId* reference = stored.reference()) {
        // A reference already on the current path is a cycle and is reported as ReferenceDepth.
        // This check comes before done_, so a cycle is never mistaken for a node read earlier.
        if (path_.contains(*reference)) {
          throw core::PdfError(core::pdf_errors::ReferenceDepth{reader_.max_depth()});
        }
        if (!done_.insert(*reference).second) return;
        path_.insert(*reference);
        id = *reference;
      }
      // node_body judges the node's values on entry, so values are seen in preorder, before the
      // node's kids.
      open.push_back({node_body(stored), 0, id});
    };
    enter(root);
    while (!open.empty()) {
      // enter may grow open and move its elements, so top is used only up to the call.
      Open& top = open.back();
      if (top.kids != nullptr && top.next < top.kids->size()) {
        enter((*top.kids)[top.next++]);
        continue;
      }
      // Leaving a node takes it off the path but keeps it in done_. A later sibling naming it is
      // then skipped, not treated as a cycle.
      if (top.id) path_.erase(*top.id);
      open.pop_back();
    }
  }

 private:
  // Judges the node's values and returns its kids, if any.
  const pdf::PdfArray* node_body(const pdf::PdfObject& stored) {
    // A node that does not resolve to a dictionary is a leaf with nothing to judge.
    const pdf::PdfObject* resolved_node = reader_.resolved(stored);
    const pdf::PdfDictionary* dictionary =
        resolved_node ? pdf::dictionary_based(*resolved_node) : nullptr;
    if (dictionary == nullptr) return nullptr;
    if (const pdf::PdfArray* names = reader_.entry<pdf::PdfArray>(*dictionary, "Names")) {
      // /Names alternates key and value, so the odd indices are the values. Example: [(a) 1 0 R
      // (b) 2 0 R] visits indices 1 and 3; a trailing key without a value is ignored.
      for (std::size_t i = 1; i < names->size(); i += 2) value((*names)[i]);
    }
    // /Kids is returned even when /Names is present, so both are followed.
    return reader_.entry<pdf::PdfArray>(*dictionary, "Kids");
  }

  void value(const pdf::PdfObject& stored) {
    // An indirect specification's names are judged by the document-wide walk, under its id.
    if (file_names_ && stored.reference() == nullptr) {
      const pdf::PdfDictionary* file_specification = pdf::dictionary_based(stored);
      if (file_specification != nullptr && pdf::contains_key(*file_specification, "EF") &&
          !has_both_names(reader_, *file_specification)) {
        summary_.file_specs_missing_or_empty_f_or_uf.push_back({MISSING_OR_EMPTY_F_OR_UF, {}});
      }
    }
    // Every value is handed to inspect_file_specification, direct or indirect.
    if (embedded_files_) {
      if (auto finding = model::inspect_file_specification(
              reader_.document(), stored, reader_.limits(),
              "file specification in the EmbeddedFiles name tree")) {
        summary_.file_specs_with_embedded_files.push_back(std::move(*finding));
      }
    }
  }

  const pdf::ReadingContext reader_;
  bool embedded_files_;
  bool file_names_;
  DocumentFeatureSummary& summary_;
  // path_ holds the ids of referenced nodes currently open, done_ every referenced node entered so
  // far, and nodes_ counts every enter call.
  std::set<PdfObjectId> path_;
  std::set<PdfObjectId> done_;
  std::uint64_t nodes_ = 0;
};

// Whether embedded file streams are PDF/A-1 or PDF/A-2 documents, each stream judged once
// per inspection however many specifications and keys name it.
class EmbeddedPdfCheck {
 public:
  EmbeddedPdfCheck(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
                   const EmbeddedRuns& runs)
      : document_(document), limits_(limits), runs_(runs) {}

  EmbeddedVerdict verdict(const pdf::PdfObject& value) {
    const pdf::PdfStream* stream = value.stream();
    // A value that is not a stream fails without being cached.
    if (stream == nullptr) return EmbeddedVerdict::DoesNotConform;
    // A placeholder is stored first so the returned iterator can receive judge's result.
    const auto [known, inserted] = verdicts_.try_emplace(stream, EmbeddedVerdict::DoesNotConform);
    if (!inserted) return known->second;
    known->second = judge(*stream);
    return known->second;
  }

 private:
  EmbeddedVerdict judge(const pdf::PdfStream& stream) {
    std::string data;
    try {
      // A decode that hits the size limit ends the whole validation; any other decode error only
      // makes this stream fail.
      data = document_.decode(stream, limits_.max_decoded_stream_size);
    } catch (const pdf::Error& error) {
      if (error.kind() == pdf::ErrorKind::DecodeLimit) {
        throw core::PdfError(core::pdf_errors::ContentDecodeLimit{limits_.max_decoded_stream_size});
      }
      return EmbeddedVerdict::DoesNotConform;
    }
    // The data must start with %PDF- at its very first byte. Shorter data, or data with any byte
    // before the marker, fails without a nested run.
    if (data.size() < 5 || data.compare(0, 5, "%PDF-") != 0) return EmbeddedVerdict::DoesNotConform;
    return query(data);
  }

  // A nested run that cannot read the data counts as not compliant; a safety limit or
  // another error of the run ends this validation too.
  EmbeddedVerdict query(std::string_view data) const {
    try {
      return runs_.query(data);
    } catch (const core::ValidationError& error) {
      // Only a Parse error without the decompression-limit flag, or UnexpectedObject, counts as
      // unreadable. A Parse error from the decompression limit and every other PdfError are
      // rethrown.
      const core::PdfError* pdf_error = std::get_if<core::PdfError>(&error.value());
      if (pdf_error == nullptr) return EmbeddedVerdict::DoesNotConform;
      if (const auto* parse = std::get_if<core::pdf_errors::Parse>(&pdf_error->value())) {
        if (!parse->error.decompression_limit) return EmbeddedVerdict::DoesNotConform;
      } else if (std::holds_alternative<core::pdf_errors::UnexpectedObject>(pdf_error->value())) {
        return EmbeddedVerdict::DoesNotConform;
      }
      throw *pdf_error;
    }
  }

  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const EmbeddedRuns& runs_;
  // Keyed by the stream object itself, which outlives the inspection.
  std::map<const pdf::PdfStream*, EmbeddedVerdict> verdicts_;
};

void collect_associated_ids(const pdf::ReadingContext& reader, const pdf::PdfDictionary& catalog,
                            const std::vector<model::PageEntry>& pages,
                            std::set<PdfObjectId>& ids) {
  const pdf::ParsedDocument& document = reader.document();
  // The catalog's /AF, and each first-marked page's /AF and its annotations' /AF, are gathered
  // through the page tree because dictionaries written directly inside arrays are not table
  // entries. The table scan below adds the /AF of every table dictionary.
  collect_associated_file_specification_ids(reader, catalog.get("AF"), ids);
  const std::vector<bool> first = model::first_listings(document, pages);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!first[i]) continue;
    const pdf::PdfDictionary* page = pages[i].resolve(document);
    if (page == nullptr) continue;
    collect_associated_file_specification_ids(reader, page->get("AF"), ids);
    const pdf::PdfObject* annots = page->get("Annots");
    const pdf::PdfObject* resolved = annots ? reader.resolved(*annots) : nullptr;
    if (resolved == nullptr || resolved->array() == nullptr) continue;
    for (const pdf::PdfObject& element : *resolved->array()) {
      const pdf::PdfObject* annotation = reader.resolved(element);
      const pdf::PdfDictionary* dictionary =
          annotation ? pdf::dictionary_based(*annotation) : nullptr;
      if (dictionary != nullptr) {
        collect_associated_file_specification_ids(reader, dictionary->get("AF"), ids);
      }
    }
  }
  for (const pdf::TableEntry& entry : document.objects.entries()) {
    if (const pdf::PdfDictionary* dictionary = pdf::dictionary_based(entry.object)) {
      collect_associated_file_specification_ids(reader, dictionary->get("AF"), ids);
    }
  }
}

void inspect_file_specifications(const pdf::ParsedDocument& document,
                                 const std::vector<model::PageEntry>& pages,
                                 const pdf::PdfDictionary& catalog,
                                 const core::SafetyLimits& limits, FeatureDemand demand,
                                 const EmbeddedRuns& runs, DocumentFeatureSummary& summary) {
  const pdf::ReadingContext reader(document, limits);
  const bool streams = demand.contains(FeatureDemand::EMBEDDED_FILE_STREAMS);
  const bool names = demand.contains(FeatureDemand::EMBEDDED_FILE_NAMES);
  const bool associated = demand.contains(FeatureDemand::ASSOCIATED_FILES);
  const bool conforming = demand.contains(FeatureDemand::EMBEDDED_FILES_CONFORM);
  std::set<PdfObjectId> associated_ids;
  // Built once before the scan. A specification counts as associated only through its own object
  // id.
  if (associated) collect_associated_ids(reader, catalog, pages, associated_ids);
  EmbeddedPdfCheck pdf_check(document, limits, runs);

  // Every dictionary in the object table that has /EF is treated as a file specification, whether
  // or not anything refers to it.
  for (const pdf::TableEntry& entry : document.objects.entries()) {
    const pdf::PdfDictionary* file_specification = pdf::dictionary_based(entry.object);
    if (file_specification == nullptr || !pdf::contains_key(*file_specification, "EF")) continue;
    const PdfObjectId id = entry.id;
    // This list checks presence only, while the next requires nonempty strings, so one
    // specification can appear in both.
    if (streams && !(pdf::contains_key(*file_specification, "F") &&
                     pdf::contains_key(*file_specification, "UF"))) {
      summary.file_specs_missing_f_or_uf.push_back(
          {"embedded-file specification is missing /F or /UF", id});
    }
    if (names && !has_both_names(reader, *file_specification)) {
      summary.file_specs_missing_or_empty_f_or_uf.push_back({MISSING_OR_EMPTY_F_OR_UF, id});
    }
    if (associated) {
      // /AFRelationship must be a name; any other value counts as missing.
      if (!reader.name(*file_specification, "AFRelationship")) {
        summary.file_specs_missing_af_relationship.push_back(
            {"associated-file specification is missing /AFRelationship", id});
      }
      if (!associated_ids.contains(id)) {
        summary.file_specs_not_associated.push_back(
            {"embedded-file specification is not referenced by an /AF association", id});
      }
    }
    // The stream checks, MIME and conformance alike, need the streams demand.
    if (!streams) continue;
    const pdf::PdfObject* ef = reader.resolved(*file_specification->get("EF"));
    const pdf::PdfDictionary* files = ef ? pdf::dictionary_based(*ef) : nullptr;
    if (files == nullptr) continue;
    // /F and /UF are judged separately, and each failing key gets its own finding even when both
    // name the same stream.
    for (const char* key : {"F", "UF"}) {
      const pdf::PdfObject* stored = files->get(key);
      const pdf::PdfObject* file = stored ? reader.resolved(*stored) : nullptr;
      if (file == nullptr) continue;
      if (associated) {
        const pdf::PdfObject* subtype =
            file->stream() ? file->stream()->dictionary().get("Subtype") : nullptr;
        // A value that is not a stream, or a stream without a name /Subtype accepted by
        // is_mime_type, is reported.
        if (subtype == nullptr || subtype->name() == nullptr ||
            !is_mime_type(subtype->name()->bytes)) {
          summary.embedded_files_with_invalid_mime.push_back(
              {std::string("embedded-file stream /") + key + " has no valid MIME /Subtype", id});
        }
      }
      if (!conforming) continue;
      const EmbeddedVerdict verdict = pdf_check.verdict(*file);
      if (verdict == EmbeddedVerdict::DoesNotConform) {
        summary.embedded_files_not_pdfa.push_back(
            {std::string("embedded-file stream /") + key +
                 " is not a valid PDF/A-1 or PDF/A-2 document",
             id});
      } else if (verdict == EmbeddedVerdict::NestedTooDeep) {
        summary.embedded_file_nesting_capped = true;
        summary.embedded_files_not_pdfa.push_back(
            {std::string("embedded-file stream /") + key + ": embedded file nested deeper than " +
                 std::to_string(MAX_EMBEDDED_NESTING) + " levels was not checked",
             id});
      }
    }
  }
}

}  // namespace

bool is_mime_type(std::string_view bytes) {
  // The first slash splits type from subtype. Both parts must be nonempty and made of is_mime_byte
  // characters, so a second slash fails. Examples: application/pdf and application/vnd.ms-excel
  // pass; text/, /pdf, a/b/c and the empty string fail.
  const std::size_t slash = bytes.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != slash && !is_mime_byte(bytes[i])) return false;
  }
  return true;
}

void collect_associated_file_specification_ids(const pdf::ReadingContext& reader,
                                               const pdf::PdfObject* value,
                                               std::set<PdfObjectId>& ids) {
  if (value == nullptr) return;
  // The value's own reference is kept even when it points at an array, so both the array's id and
  // the ids inside it are collected. Direct dictionaries inside the array add nothing.
  if (const PdfObjectId* id = value->reference()) ids.insert(*id);
  const pdf::PdfArray* array = reader.resolved<pdf::PdfArray>(*value);
  if (array == nullptr) return;
  for (const pdf::PdfObject& element : *array) {
    if (const PdfObjectId* id = element.reference()) ids.insert(*id);
  }
}

void inspect_embedded_files(const pdf::ParsedDocument& document, const pdf::PdfDictionary& catalog,
                            const pdf::PdfDictionary* names,
                            const std::vector<model::PageEntry>& pages,
                            const core::SafetyLimits& limits, FeatureDemand demand,
                            const EmbeddedRuns& runs, DocumentFeatureSummary& summary) {
  // The name tree is walked only when names is a dictionary and one of the two tree demands is
  // asked for; the walk resolves /EmbeddedFiles itself.
  if ((demand.contains(FeatureDemand::EMBEDDED_FILES_NAME_TREE) ||
       demand.contains(FeatureDemand::EMBEDDED_FILE_NAMES)) &&
      names != nullptr) {
    if (const pdf::PdfObject* tree = names->get("EmbeddedFiles")) {
      NameTreeWalk(document, limits, demand, summary).walk(*tree);
    }
  }
  // The table scan runs only with EMBEDDED_FILE_OBJECT_WALK, and each of its checks is further
  // gated by its own demand.
  if (demand.contains(FeatureDemand::EMBEDDED_FILE_OBJECT_WALK)) {
    inspect_file_specifications(document, pages, catalog, limits, demand, runs, summary);
  }
}

}  // namespace corvane::structure
