#pragma once

#include <compare>
#include <cstdint>

namespace corvane::core {

// Identity of an indirect object; ordered by number, then generation.
struct PdfObjectId {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;

  friend constexpr auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
};

}  // namespace corvane::core
