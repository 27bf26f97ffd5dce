#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/limits.hpp"
#include "pdf/document.hpp"

namespace corvane::testing {

// Writes small PDF files with correct offsets; tests then damage what they need.
class PdfWriter {
 public:
  explicit PdfWriter(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
      : bytes_(std::move(header)) {}

  // "N G obj\n<body>\nendobj\n"; returns the header's offset.
  std::size_t object(std::uint32_t number, std::string_view body, std::uint16_t generation = 0) {
    const std::size_t offset = bytes_.size();
    offsets_[number] = {offset, generation};
    bytes_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n";
    bytes_ += body;
    bytes_ += "\nendobj\n";
    return offset;
  }

  // A stream object whose Length matches its data.
  std::size_t stream(std::uint32_t number, std::string_view dictionary_entries,
                     std::string_view data) {
    return object(number, "<< /Length " + std::to_string(data.size()) + " " +
                              std::string(dictionary_entries) + " >>\nstream\n" +
                              std::string(data) + "\nendstream");
  }

  void raw(std::string_view text) { bytes_ += text; }

  // Lists `number` as free in the next table written by finish().
  void mark_free(std::uint32_t number, std::uint16_t next_generation) {
    free_[number] = next_generation;
  }

  // A classic section for every object written so far, its trailer, startxref and
  // %%EOF; returns the offset of "xref".
  std::size_t xref(std::string_view trailer_entries) {
    const std::size_t offset = bytes_.size();
    const std::uint32_t size = offsets_.empty() ? 1 : offsets_.rbegin()->first + 1;
    bytes_ += "xref\n0 " + std::to_string(size) + "\n";
    for (std::uint32_t number = 0; number < size; ++number) {
      const auto found = offsets_.find(number);
      char entry[32];
      if (found == offsets_.end()) {
        std::snprintf(entry, sizeof entry, "%010u 65535 f \n", 0U);
      } else {
        std::snprintf(entry, sizeof entry, "%010zu %05u n \n", found->second.first,
                      static_cast<unsigned>(found->second.second));
      }
      bytes_ += entry;
    }
    bytes_ += "trailer\n<< /Size " + std::to_string(size) + " " + std::string(trailer_entries) +
              " >>\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
    return offset;
  }

  // A section with one subsection per object written since the last one (and the free
  // entries marked), for incremental updates; returns the whole file.
  std::string finish(std::string_view trailer_entries = "/Root 1 0 R") {
    const std::size_t xref = bytes_.size();
    bytes_ += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [number, entry] : offsets_) {
      bytes_ += std::to_string(number) + " 1\n" + pad(entry.first, 10) + " " + pad(entry.second, 5) +
                " n \n";
    }
    for (const auto& [number, generation] : free_) {
      bytes_ += std::to_string(number) + " 1\n0000000000 " + pad(generation, 5) + " f \n";
    }
    bytes_ += "trailer\n<< /Size " + std::to_string(offsets_.empty() ? 1 : offsets_.rbegin()->first + 1) +
              " " + std::string(trailer_entries) + " >>\nstartxref\n" + std::to_string(xref) +
              "\n%%EOF\n";
    last_xref_ = xref;
    offsets_.clear();
    free_.clear();
    return bytes_;
  }

  std::size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }
  std::size_t offset_of(std::uint32_t number) const { return offsets_.at(number).first; }
  std::size_t last_xref() const { return last_xref_; }

  static std::string pad(std::uint64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
  }

 private:
  std::string bytes_;
  std::map<std::uint32_t, std::pair<std::size_t, std::uint16_t>> offsets_;
  std::map<std::uint32_t, std::uint16_t> free_;
  std::size_t last_xref_ = 0;
};

// Loads `text` with the reader alone.
inline pdf::ParsedDocument load_text(const std::string& text, bool strict = true,
                                     std::uint64_t limit = core::DEFAULT_MAX_DECODED_STREAM_SIZE) {
  return pdf::load(std::make_shared<const std::string>(text), pdf::LoadOptions{limit, strict});
}

// A one-page document: catalog 1, page tree 2, page 3.
inline std::string minimal_pdf(std::string_view trailer_entries = "") {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  writer.xref("/Root 1 0 R " + std::string(trailer_entries));
  return writer.bytes();
}

}  // namespace corvane::testing
