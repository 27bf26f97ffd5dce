#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/limits.hpp"
#include "model/page_tree.hpp"
#include "model_test_support.hpp"
#include "pdf/document.hpp"
#include "pdf_writer.hpp"

namespace corvane::testing {

// Catalog 1 (with `catalog_entries`), page tree 2 over `page_kids`, page 3 (a media box
// of 0 0 600 800) listing `annots`, and the further objects.
struct Pages {
  std::string annots = {};
  std::vector<std::pair<std::uint32_t, std::string>> objects = {};
  std::string catalog_entries = {};
  std::string page_kids = "3 0 R";
  std::string page_entries = {};
};

inline std::string pages_pdf(const Pages& pages) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R " + pages.catalog_entries + " >>");
  writer.object(2, "<< /Type /Pages /Kids [" + pages.page_kids + "] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + pages.annots +
                       "] " + pages.page_entries + " >>");
  for (const auto& [number, body] : pages.objects) writer.object(number, body);
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

// A loaded document with its page list, and the bytes its streams read from.
struct Inspected {
  std::shared_ptr<const std::string> bytes;
  pdf::ParsedDocument document;
  std::vector<model::PageEntry> pages;
};

inline Inspected load(const Pages& pages, const core::SafetyLimits& limits = {}) {
  auto bytes = std::make_shared<const std::string>(pages_pdf(pages));
  Inspected result{bytes, loaded(*bytes, limits), {}};
  const auto catalog = model::resolve_catalog(result.document, limits);
  result.pages = model::collect_pages(result.document, *catalog->dictionary, limits);
  return result;
}

}  // namespace corvane::testing
