#pragma once

#include <cstdint>

#include "core/error.hpp"

namespace corvane::structure {

// The attribute objects, class names, header ids and table kids one inspection may
// examine in all. Shared arrays are examined again at every element that names them,
// so without a common bound a small file could ask for a quadratic amount of work.
class WorkBudget {
 public:
  explicit WorkBudget(std::uint64_t limit) : limit_(limit) {}

  // Throws PdfError::TooManyObjects once more than the limit has been spent.
  void spend(std::uint64_t amount = 1) {
    if (amount > limit_ - used_) {
      const std::uint64_t actual = amount > UINT64_MAX - used_ ? UINT64_MAX : used_ + amount;
      throw core::PdfError(core::pdf_errors::TooManyObjects{actual, limit_});
    }
    used_ += amount;
  }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

}  // namespace corvane::structure
