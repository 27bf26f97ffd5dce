#pragma once

#include <memory>
#include <string_view>

namespace corvane::fonts {

// Opens font programs with FreeType to tell whether they are well-formed: an sfnt
// container (TrueType or OpenType) or a bare CFF font. One library per inspection.
class FontTableReader {
 public:
  FontTableReader();
  ~FontTableReader();
  FontTableReader(const FontTableReader&) = delete;
  FontTableReader& operator=(const FontTableReader&) = delete;

  bool accepts_sfnt(std::string_view data) const;
  bool accepts_bare_cff(std::string_view data) const;

 private:
  struct Library;
  std::unique_ptr<Library> library_;
};

}  // namespace corvane::fonts
