#pragma once

#include <cstdint>

#include "core/error.hpp"

namespace corvane::core {

// The bytes one validation may decode in all: every stage of every decode, those that
// fail included. A small file could otherwise multiply work through filter chains,
// streams that many objects share and data that inflates a long way before it fails.
class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t limit) : limit_(limit) {}

  // Throws PdfError (TotalDecodedStreamLimit) when `bytes` more would pass the limit.
  void charge(std::uint64_t bytes) {
    if (bytes > limit_ - used_) throw PdfError(pdf_errors::TotalDecodedStreamLimit{limit_});
    used_ += bytes;
  }
  std::uint64_t limit() const { return limit_; }
  std::uint64_t used() const { return used_; }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

}  // namespace corvane::core
