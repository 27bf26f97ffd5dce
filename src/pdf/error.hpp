#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace corvane::pdf {

enum class ErrorKind : std::uint8_t {
  // The indirect object expected at `offset` could not be read. Loading in lenient
  // mode may still succeed, so callers retry on this kind.
  UnreadableObject,
  // A decode would have produced more than the caller's bound.
  DecodeLimit,
  // An image codec the reader does not decode; callers use the raw data instead.
  NotDecodable,
  // The cross-reference data declares more objects than the caller allows; `count()`
  // holds the declared number.
  TooManyObjects,
  // Anything else: malformed data, a missing header or trailer, a broken filter.
  Malformed,
};

// A failure of the reader. Thrown by loading, decoding and content parsing.
class Error : public std::exception {
 public:
  Error(ErrorKind kind, std::string message, std::optional<std::size_t> offset = std::nullopt);

  static Error unreadable_object(std::size_t offset, const std::string& reason);
  static Error decode_limit(std::uint64_t limit);
  static Error too_many_objects(std::uint64_t count, std::uint64_t limit);
  static Error malformed(std::string message) {
    return Error(ErrorKind::Malformed, std::move(message));
  }

  ErrorKind kind() const { return kind_; }
  std::optional<std::size_t> offset() const { return offset_; }
  std::uint64_t count() const { return count_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // The form the validation core carries inside PdfError::Parse.
  core::ReaderError to_reader_error() const;

 private:
  ErrorKind kind_;
  std::string message_;
  std::optional<std::size_t> offset_;
  std::uint64_t count_ = 0;
};

}  // namespace corvane::pdf
