#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.hpp"

namespace corvane::pdf::testing {

// Writes small PDF files with correct offsets: objects in the order added, then a
// classic cross-reference table (one subsection per object) and the trailer.
class PdfBuilder {
 public:
  explicit PdfBuilder(std::string header = "%PDF-1.7\n") : bytes_(std::move(header)) {}

  // Appends "n 0 obj <body> endobj" and records its offset.
  void add(std::uint32_t number, const std::string& body, std::uint16_t generation = 0) {
    offsets_[number] = {bytes_.size(), generation};
    bytes_ +=
        std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
  }
  // Appends a stream object whose Length matches `data`.
  void add_stream(std::uint32_t number, const std::string& dictionary_entries,
                  const std::string& data) {
    add(number, "<<" + dictionary_entries + " /Length " + std::to_string(data.size()) +
                    ">>\nstream\n" + data + "\nendstream");
  }
  // Lists `number` as free in the next table.
  void mark_free(std::uint32_t number, std::uint16_t next_generation) {
    free_[number] = next_generation;
  }
  void append(const std::string& raw) { bytes_ += raw; }
  const std::string& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t offset_of(std::uint32_t number) const { return offsets_.at(number).first; }

  // Writes the table and trailer for every object added since the last section and
  // returns the whole file; `trailer_entries` go inside the trailer dictionary.
  std::string finish(const std::string& trailer_entries = "/Root 1 0 R") {
    const std::size_t xref = bytes_.size();
    bytes_ += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [number, entry] : offsets_) {
      bytes_ += std::to_string(number) + " 1\n" + pad(entry.first, 10) + " " +
                pad(entry.second, 5) + " n \n";
    }
    for (const auto& [number, generation] : free_) {
      bytes_ += std::to_string(number) + " 1\n0000000000 " + pad(generation, 5) + " f \n";
    }
    bytes_ += "trailer\n<< /Size " +
              std::to_string(offsets_.empty() ? 1 : offsets_.rbegin()->first + 1) + " " +
              trailer_entries + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    last_xref_ = xref;
    offsets_.clear();
    free_.clear();
    return bytes_;
  }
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

inline ParsedDocument load_text(const std::string& text, bool strict = true,
                                std::uint64_t limit = core::DEFAULT_MAX_DECODED_STREAM_SIZE) {
  return load(std::make_shared<const std::string>(text), LoadOptions{limit, strict});
}

}  // namespace corvane::pdf::testing
