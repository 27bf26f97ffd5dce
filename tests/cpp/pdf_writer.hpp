#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace corvane::testing {

// Writes small PDF files with correct offsets; tests then damage what they need.
class PdfWriter {
 public:
  explicit PdfWriter(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
      : bytes_(std::move(header)) {}

  // "N 0 obj\n<body>\nendobj\n"; returns the header's offset.
  std::size_t object(std::uint32_t number, std::string_view body) {
    const std::size_t offset = bytes_.size();
    offsets_[number] = offset;
    bytes_ += std::to_string(number) + " 0 obj\n";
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
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", found->second);
      }
      bytes_ += entry;
    }
    bytes_ += "trailer\n<< /Size " + std::to_string(size) + " " + std::string(trailer_entries) +
              " >>\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
    return offset;
  }

  std::size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::map<std::uint32_t, std::size_t> offsets_;
};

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
