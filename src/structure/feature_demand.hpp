#pragma once

#include <cstdint>

#include "core/profile.hpp"

namespace corvane::structure {

// Which parts of the document feature inspection a profile needs, as a set of flags.
struct FeatureDemand {
  static constexpr std::uint16_t STRUCTURE_TREE = 0x0001;
  static constexpr std::uint16_t STRUCTURE_ELEMENTS = 0x0002;
  static constexpr std::uint16_t STRUCTURE_NAMES_UTF8 = 0x0004;
  static constexpr std::uint16_t STRUCTURE_LANG_PDFA = 0x0008;
  static constexpr std::uint16_t STRUCTURE_LANG_PDFUA = 0x0010;
  static constexpr std::uint16_t OPTIONAL_CONTENT_CONFIGURATIONS = 0x0020;
  static constexpr std::uint16_t OPTIONAL_CONTENT_GROUPS = 0x0040;
  static constexpr std::uint16_t EMBEDDED_FILES_NAME_TREE = 0x0080;
  static constexpr std::uint16_t EMBEDDED_FILE_NAMES = 0x0100;
  static constexpr std::uint16_t EMBEDDED_FILE_OBJECT_WALK = 0x0200;
  static constexpr std::uint16_t EMBEDDED_FILE_STREAMS = 0x0400;
  static constexpr std::uint16_t EMBEDDED_FILES_CONFORM = 0x0800;
  static constexpr std::uint16_t ASSOCIATED_FILES = 0x1000;

  std::uint16_t bits = 0;

  // The level A profiles walk the structure tree for the role map, the /S names and the
  // /Lang values, but no PDF/A rule reads the element rules or the table grids, so they
  // do not ask for them: a table beyond the grid limits cannot end a PDF/A run.
  static constexpr FeatureDemand for_profile(core::ValidationProfile profile) {
    struct Demand {
      std::uint16_t flag;
      core::ProfileSet profiles;
    };
    constexpr Demand DEMANDS[] = {
        {STRUCTURE_TREE, core::LEVEL_A | core::PDFUA},
        {STRUCTURE_ELEMENTS, core::PDFUA},
        {STRUCTURE_NAMES_UTF8, core::PDFA_2_3},
        {STRUCTURE_LANG_PDFA, core::LEVEL_A},
        {STRUCTURE_LANG_PDFUA, core::PDFUA},
        {OPTIONAL_CONTENT_CONFIGURATIONS, core::PDFA_2_3 | core::PDFUA},
        {OPTIONAL_CONTENT_GROUPS, core::PDFA_2_3},
        {EMBEDDED_FILES_NAME_TREE, core::PDFA_1},
        {EMBEDDED_FILE_NAMES, core::PDFUA},
        {EMBEDDED_FILE_OBJECT_WALK, core::PDFA_2_3 | core::PDFUA},
        {EMBEDDED_FILE_STREAMS, core::PDFA_2_3},
        {EMBEDDED_FILES_CONFORM, core::PDFA_2},
        {ASSOCIATED_FILES, core::PDFA_3},
    };
    FeatureDemand demand;
    for (const Demand& entry : DEMANDS) {
      if (entry.profiles.contains(profile)) demand.bits |= entry.flag;
    }
    return demand;
  }

  constexpr bool contains(std::uint16_t flag) const { return (bits & flag) == flag; }
  friend constexpr bool operator==(FeatureDemand, FeatureDemand) = default;
};

}  // namespace corvane::structure
