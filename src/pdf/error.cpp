/*
 * Builds the reader's Error values. Each factory composes its message from the numbers it is given
 * and fixes the kind.
 */
#include "pdf/error.hpp"

#include <utility>

namespace corvane::pdf {

Error::Error(ErrorKind kind, std::string message, std::optional<std::size_t> offset)
    : kind_(kind), message_(std::move(message)), offset_(offset) {}

// The offset appears both in the message text and in offset().
Error Error::unreadable_object(std::size_t offset, const std::string& reason) {
  return Error(ErrorKind::UnreadableObject,
               "unreadable indirect object at offset " + std::to_string(offset) + ": " + reason,
               offset);
}

Error Error::decode_limit(std::uint64_t limit) {
  return Error(ErrorKind::DecodeLimit,
               "decoded stream exceeds configured limit of " + std::to_string(limit) + " bytes");
}

Error Error::too_many_objects(std::uint64_t count, std::uint64_t limit) {
  Error error(ErrorKind::TooManyObjects, "cross-reference data declares " + std::to_string(count) +
                                            " objects, more than the limit of " +
                                            std::to_string(limit));
  // Only this factory sets count_; every other Error reports a count of 0.
  error.count_ = count;
  return error;
}

core::ReaderError Error::to_reader_error() const {
  // The flag in the second field is true exactly for DecodeLimit.
  return core::ReaderError{message_, kind_ == ErrorKind::DecodeLimit};
}

}  // namespace corvane::pdf
