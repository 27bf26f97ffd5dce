#pragma once

#include <string>
#include <string_view>

#include "pdf/object.hpp"

namespace corvane::model {

// Each byte as the character of the same code (0 to 255), in UTF-8: four-byte codes
// such as ICC signatures and output intent subtypes read as written.
std::string signature(std::string_view bytes);

// A PDF text string as UTF-8: UTF-16BE after FE FF, UTF-8 after EF BB BF, otherwise
// PDFDocEncoding. Nothing fails; what cannot be decoded becomes U+FFFD.
std::string decode_display_text_string(std::string_view bytes);

// How a value reads in a message: numbers in decimal, names with their slash, strings
// decoded, containers by their size.
std::string object_display_string(const pdf::PdfObject& object);

}  // namespace corvane::model
