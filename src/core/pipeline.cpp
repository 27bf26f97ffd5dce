/*
 * Reads input files within the size limit and drives a run through preparation, profile choice,
 * inspection and the rule catalogue, in that order. Core failures arrive as PdfError and are
 * rewrapped as ValidationError at each entry point, while I/O failures are raised as
 * ValidationError directly. Reports use the exhaustive mode, and the yes/no queries take the lazy
 * path.
 */
#include "core/pipeline.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "core/catalogue.hpp"
#include "core/error.hpp"
#include "core/lazy.hpp"

namespace corvane::core {
namespace {

ValidationError io_error(int code) {
  return ValidationError(validation_errors::InputIo{code, std::strerror(code)});
}

// Closes the descriptor however reading ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  // A negative descriptor, such as the result of a failed open, is never closed.
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ValidationProfile decide_profile(std::optional<ValidationProfile> given,
                                 const model::PdfDocument&) {
  // The document is not consulted here. Without a given profile, the run ends with
  // MissingProfileDeclaration.
  if (given) return *given;
  throw ValidationError(validation_errors::MissingProfileDeclaration{});
}

std::string read_input(const std::string& path, const SafetyLimits& limits) {
  try {
    return read_file(path, limits.max_input_size);
  } catch (const PdfError& error) {
    // Only PdfError is converted. ValidationError from the I/O checks passes through unchanged.
    throw ValidationError(error);
  }
}

std::string read_file(const std::string& path, std::uint64_t limit) {
  // open takes the path as a C string, which would stop at an embedded NUL and name a different
  // file, so such paths are refused with EINVAL.
  if (path.find('\0') != std::string::npos) throw io_error(EINVAL);
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw io_error(errno);

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw io_error(errno);
  if (S_ISDIR(status.st_mode)) throw io_error(EISDIR);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > limit) throw PdfError(pdf_errors::InputTooLarge{size, limit});

  // Read up to limit + 1 bytes so that a file that grew is still caught.
  const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::string bytes;
  // An unlimited limit keeps cap at the maximum, because limit + 1 would wrap to 0. The buffer
  // starts at the reported size, which can be 0 for files that do not report their length.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)));
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() >= cap) break;
      // Growth doubles with a floor of 65536 bytes and never passes cap: a file reporting size 0
      // grows to 65536, then 131072, and so on.
      const std::uint64_t grown = std::min<std::uint64_t>(cap, std::max<std::uint64_t>(bytes.size() * 2, 65536));
      bytes.resize(static_cast<std::size_t>(grown));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      // An interrupted read is retried rather than reported as an error.
      if (errno == EINTR) continue;
      throw io_error(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  // The file may have grown since fstat. Reading one byte past the limit is enough to detect this.
  if (filled > limit) throw PdfError(pdf_errors::InputTooLarge{filled, limit});
  return bytes;
}

ValidationReport validate_document(const model::PdfDocument& document,
                                   const InspectionSummary& inspections,
                                   ValidationProfile profile, ValidationMode mode) {
  ValidationFailures failures = collect_validation_failures(document, inspections, profile, mode);
  return finish_report(document, std::move(failures), profile);
}

ValidationReport validate_bytes_with_mode(std::string_view bytes,
                                          std::optional<ValidationProfile> profile,
                                          const SafetyLimits& limits, ValidationMode mode) {
  try {
    const ValidationPreparation preparation = prepare_for_validation(bytes, limits);
    // The profile is settled before inspection because the inspection plan is chosen from it.
    const ValidationProfile decided = decide_profile(profile, preparation.document);
    const InspectionSummary inspections =
        into_inspections(preparation, limits, InspectionPlan::for_profile(decided));
    return validate_document(preparation.document, inspections, decided, mode);
  } catch (const PdfError& error) {
    throw ValidationError(error);
  }
}

ValidationReport validate_pdf(const std::string& path, const ValidationOptions& options) {
  return validate_bytes_with_mode(read_input(path, options.limits), options.profile, options.limits,
                                  ValidationMode::Exhaustive)
      .with_source(path);
}

ValidationReport validate_pdf_bytes(std::string_view bytes, const ValidationOptions& options) {
  return validate_bytes_with_mode(bytes, options.profile, options.limits,
                                  ValidationMode::Exhaustive);
}

bool is_pdf_compliant_bytes(std::string_view bytes, const ValidationOptions& options) {
  return validate_bytes_lazy(bytes, options.profile, options.limits).is_compliant;
}

bool is_pdf_compliant(const std::string& path, const ValidationOptions& options) {
  return validate_pdf_lazy(path, options).is_compliant;
}

}  // namespace corvane::core
