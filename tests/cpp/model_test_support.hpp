#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/limits.hpp"
#include "model/loading.hpp"
#include "pdf/document.hpp"
#include "pdf/parser.hpp"
#include "syntax/raw_scan.hpp"

namespace corvane::testing {

// One object written as PDF syntax, such as "<< /S /GoTo >>" or "5 0 R".
inline pdf::PdfObject obj(std::string_view text) {
  pdf::ObjectParser parser(text, 0, true);
  return parser.parse_object();
}

inline pdf::PdfObject ref(std::uint32_t number) { return core::PdfObjectId{number, 0}; }

inline pdf::PdfObject dict(std::vector<pdf::DictionaryEntry> entries) {
  return pdf::PdfDictionary::from_entries(std::move(entries));
}

// A document made of the given objects and trailer, without any file behind it.
inline pdf::ParsedDocument document_of(std::vector<std::pair<std::uint32_t, pdf::PdfObject>> objects,
                                       pdf::PdfObject trailer = dict({})) {
  std::vector<pdf::TableEntry> entries;
  for (auto& [number, object] : objects) {
    entries.push_back(pdf::TableEntry{{number, 0}, std::move(object), pdf::Uncompressed{}, false});
  }
  pdf::ParsedDocument document;
  document.version = "1.7";
  document.objects = pdf::ObjectTable(std::move(entries));
  document.trailer = *trailer.dictionary();
  return document;
}

// The input loaded as the preparation loads it.
inline pdf::ParsedDocument loaded(const std::string& bytes,
                                  const core::SafetyLimits& limits = core::SafetyLimits{}) {
  return model::load_document(bytes, limits, syntax::scan_raw_index(bytes, limits));
}

// The PdfError that `call` throws.
template <class Call>
core::PdfError pdf_error_of(Call call) {
  try {
    call();
  } catch (const core::PdfError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return core::PdfError(core::pdf_errors::Parse{});
}

}  // namespace corvane::testing
