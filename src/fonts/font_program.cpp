#include "fonts/font_program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <cstring>
#include <new>

namespace corvane::fonts {

struct FontTableReader::Library {
  FT_Library handle = nullptr;
  Library() {
    if (FT_Init_FreeType(&handle) != 0) throw std::bad_alloc();
  }
  ~Library() { FT_Done_FreeType(handle); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

namespace {

// The face of `data`, closed when it leaves scope; null when FreeType rejects the data.
class Face {
 public:
  Face(FT_Library library, std::string_view data) {
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                           static_cast<FT_Long>(data.size()), 0, &face_) != 0) {
      face_ = nullptr;
    }
  }
  ~Face() {
    if (face_ != nullptr) FT_Done_Face(face_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face get() const { return face_; }

 private:
  FT_Face face_ = nullptr;
};

}  // namespace

FontTableReader::FontTableReader() : library_(std::make_unique<Library>()) {}
FontTableReader::~FontTableReader() = default;

bool FontTableReader::accepts_sfnt(std::string_view data) const {
  const Face face(library_->handle, data);
  return face.get() != nullptr && FT_IS_SFNT(face.get());
}

bool FontTableReader::accepts_bare_cff(std::string_view data) const {
  const Face face(library_->handle, data);
  if (face.get() == nullptr || FT_IS_SFNT(face.get())) return false;
  const char* format = FT_Get_Font_Format(face.get());
  return format != nullptr && std::strcmp(format, "CFF") == 0;
}

}  // namespace corvane::fonts
