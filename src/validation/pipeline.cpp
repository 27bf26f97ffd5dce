/*
 * Reads input files under a size limit, works out which profile a document declares from its XMP
 * identification, and drives the full validation runs and the yes/no compliance queries. A full
 * run prepares the document, settles the profile, runs the inspections with embedded-file queries
 * drawing on the document's own decode budget, evaluates the catalogue, and can then locate each
 * failure's pages. PdfError from the lower layers is rethrown as ValidationError. validate_pdf,
 * validate_pdf_bytes, the two is_pdf_compliant calls and declared_profiles_bytes run inside
 * within_memory, so an allocation failure ends them as MemoryExhausted.
 */
#include "validation/pipeline.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>

#include "core/error.hpp"
#include "core/text.hpp"
#include "metadata/api.hpp"
#include "validation/catalogue.hpp"
#include "validation/lazy.hpp"

namespace corvane::validation {
namespace {

// The error carries both the errno value and its strerror text.
core::ValidationError io_error(int code) {
  return core::ValidationError(core::validation_errors::InputIo{code, std::strerror(code)});
}

// Closes the descriptor however reading ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

core::ValidationError invalid_declaration(std::string reason) {
  return core::ValidationError(
      core::validation_errors::InvalidProfileDeclaration{std::move(reason)});
}

// The one value of an identification property, read as an integer.
std::int32_t declared_part(const std::vector<std::string>& values, std::string_view property) {
  // Zero values and several values are both refused, and the message lists what was found.
  if (values.size() != 1) {
    throw invalid_declaration("expected exactly one " + std::string(property) + " value, found " +
                              core::quoted_list(values));
  }
  // A value that xmp_integer_value cannot read as an integer is refused rather than treated as an
  // unknown part.
  const std::optional<std::int32_t> part = metadata::xmp_integer_value(values.front());
  if (!part) {
    throw invalid_declaration(std::string(property) + " value " + core::quoted(values.front()) +
                              " is not an integer");
  }
  return *part;
}

// Scans ALL_PROFILES for the one whose part matches and whose conformance letter equals the
// one-character conformance, compared exactly. Profiles without a letter never match, and a
// conformance of two or more characters matches none.
std::optional<core::ValidationProfile> pdfa_profile(std::int32_t part,
                                                    std::string_view conformance) {
  for (const core::ValidationProfile profile : core::ALL_PROFILES) {
    const std::optional<char> letter = core::pdfa_conformance(profile);
    if (core::pdfa_part(profile) == part && letter && conformance.size() == 1 &&
        conformance.front() == *letter) {
      return profile;
    }
  }
  return std::nullopt;
}

core::ValidationProfile pdfa_declaration(const metadata::XmpMetadata& xmp) {
  const std::int32_t part = declared_part(xmp.pdfa_parts, "pdfaid:part");
  // An absent conformance passes this check, but no profile is then looked up, so it ends at the
  // throw below with "None" in the message.
  if (xmp.pdfa_conformances.size() > 1) {
    throw invalid_declaration("expected at most one pdfaid:conformance value, found " +
                              core::quoted_list(xmp.pdfa_conformances));
  }
  const std::optional<std::string> conformance =
      xmp.pdfa_conformances.empty() ? std::nullopt : std::optional(xmp.pdfa_conformances.front());
  if (conformance) {
    if (const std::optional<core::ValidationProfile> profile = pdfa_profile(part, *conformance)) {
      return *profile;
    }
  }
  // Reached for an absent conformance and for any part and letter pair that names no profile, for
  // example part 2 with a letter that no part-2 profile has.
  throw invalid_declaration("pdfaid:part " + std::to_string(part) + " and pdfaid:conformance " +
                            (conformance ? "Some(" + core::quoted(*conformance) + ")" : "None") +
                            " do not identify a supported PDF/A profile");
}

core::ValidationProfile pdfua_declaration(const metadata::XmpMetadata& xmp) {
  const std::int32_t part = declared_part(xmp.pdfua_parts, "pdfuaid:part");
  // Only part 1 is accepted; any other integer is an invalid declaration, not a missing one.
  if (part == 1) return core::ValidationProfile::PdfUa1;
  throw invalid_declaration("pdfuaid:part " + std::to_string(part) +
                            " does not identify a supported PDF/UA profile");
}

// A failed allocation anywhere in a run ends it like any other exhausted resource. By the
// time the handler runs, the run's own memory has been released, so the error itself
// can be built.
template <class Run>
auto within_memory(Run&& run) -> decltype(run()) {
  // Only std::bad_alloc is translated; every other exception, ValidationError included, passes
  // through unchanged.
  try {
    return run();
  } catch (const std::bad_alloc&) {
    throw core::ValidationError(core::PdfError(core::pdf_errors::MemoryExhausted{}));
  }
}

// The pages of every failure's object, found in one pass over what the failures name.
// A failure without an object, or whose object no page reaches, gets an empty span. Pages
// are an aid to reading the report, not part of the verdict: when the pass reaches a safety
// limit the report stands as it is, with its pages left unlocated.
void locate_failure_pages(ValidationReport& report, const ValidationPreparation& preparation,
                          const core::SafetyLimits& limits) {
  // A set, so an object named by several failures is located only once.
  std::set<core::PdfObjectId> objects;
  for (const core::ValidationFailure& failure : report.failures) {
    if (failure.object_id) objects.insert(*failure.object_id);
  }
  std::map<core::PdfObjectId, core::PageSpan> located;
  // Without a page tree, or when no failure names an object, nothing is looked up and the loop
  // below gives every failure an empty span.
  if (preparation.pages && !objects.empty()) {
    try {
      const std::optional<model::Catalog> catalog =
          model::resolve_catalog(preparation.document, limits);
      located = model::locate_on_pages(pdf::ReadingContext(preparation.document, limits),
                                       *preparation.pages, catalog ? catalog->dictionary : nullptr,
                                       objects);
    } catch (const core::PdfError&) {
      return;
    }
  }
  for (core::ValidationFailure& failure : report.failures) {
    // Failures without an object, and objects that the locating pass did not return, both get an
    // empty span.
    const auto found = failure.object_id ? located.find(*failure.object_id) : located.end();
    failure.pages = found == located.end() ? core::PageSpan{} : found->second;
  }
}

}  // namespace

core::ValidationProfile decide_profile(std::optional<core::ValidationProfile> given,
                                       const model::PdfDocument& document) {
  // The document's declaration is read only when no profile is given, so a missing or unreadable
  // declaration fails the run only in that case.
  if (given) return *given;
  return declared_profile(document);
}

std::string read_input(const std::string& path, const core::SafetyLimits& limits) {
  // Only PdfError, such as InputTooLarge, needs translating; the I/O errors from read_file are
  // already ValidationError.
  try {
    return read_file(path, limits.max_input_size);
  } catch (const core::PdfError& error) {
    throw core::ValidationError(error);
  }
}

std::string read_file(const std::string& path, std::uint64_t limit) {
  // c_str() would cut the path at an embedded NUL and open a different file, so such a path is
  // refused as EINVAL.
  if (path.find('\0') != std::string::npos) throw io_error(EINVAL);
  // FileDescriptor closes the descriptor on every throw below as well as on return.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw io_error(errno);

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw io_error(errno);
  // A directory is refused with EISDIR before any read is attempted.
  if (S_ISDIR(status.st_mode)) throw io_error(EISDIR);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // The size from fstat is checked first, so an oversized file is refused without reading any of
  // it.
  if (size > limit) throw core::PdfError(core::pdf_errors::InputTooLarge{size, limit});

  // Read up to limit + 1 bytes so that a file that grew is still caught. The buffer is
  // sized for the file as it stands, and a small probe checks for more, so that the
  // input is held once and not in a buffer twice its size for the whole run.
  const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::string bytes;
  // Here size is at most limit, below cap, so the buffer holds exactly the size fstat reported.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)));
  std::size_t filled = 0;
  // A signal interruption (EINTR) retries the read; any other error throws, and 0 means end of
  // file.
  const auto read_into = [&](char* target, std::size_t room) -> std::size_t {
    while (true) {
      const ssize_t got = ::read(file.get(), target, room);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw io_error(errno);
    }
  };
  // Ends early at end of file when the file shrank after fstat.
  while (filled < bytes.size()) {
    const std::size_t got = read_into(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  char probe[65536];
  // Probes only once the buffer is full, and never past cap. Example: limit 100, fstat size 100,
  // file now 150 bytes; after 100 bytes the probe has room for 1, reads it, size reaches cap 101
  // and the loop stops.
  while (filled == bytes.size() && bytes.size() < cap) {
    const std::size_t room = static_cast<std::size_t>(
        std::min<std::uint64_t>(sizeof probe, cap - static_cast<std::uint64_t>(bytes.size())));
    const std::size_t got = read_into(probe, room);
    if (got == 0) break;
    bytes.append(probe, got);
    filled += got;
  }
  // Trims the buffer when the file turned out shorter than fstat reported.
  bytes.resize(filled);
  // In the example above, filled 101 exceeds limit 100, so InputTooLarge{101, 100} is thrown.
  if (filled > limit) throw core::PdfError(core::pdf_errors::InputTooLarge{filled, limit});
  return bytes;
}

std::vector<core::ValidationProfile> declared_profiles(const model::PdfDocument& document) {
  // An XMP parse error is refused even when no identification schema would have been found.
  if (document.xmp_parse_error) {
    throw invalid_declaration("XMP metadata could not be parsed: " + *document.xmp_parse_error);
  }
  std::vector<core::ValidationProfile> profiles;
  // No XMP at all means no declaration: an empty list, not an error.
  if (!document.xmp) return profiles;
  const metadata::XmpMetadata& xmp = *document.xmp;
  if (xmp.pdfa_identification_present) profiles.push_back(pdfa_declaration(xmp));
  if (xmp.pdfua_identification_present) profiles.push_back(pdfua_declaration(xmp));
  return profiles;
}

core::ValidationProfile declared_profile(const model::PdfDocument& document) {
  // With an XMP parse error this branch is skipped, so declared_profiles below reports the parse
  // error instead.
  if (document.xmp && document.xmp->pdfa_identification_present &&
      document.xmp->pdfua_identification_present && !document.xmp_parse_error) {
    // One run answers for one profile; the message says which the document declares,
    // when both declarations can be read, so that the caller can choose.
    std::string reason = "both PDF/A and PDF/UA identification schemas are present";
    try {
      // When both declarations can be read the list holds two entries, PDF/A first, so front and
      // back name the PDF/A and PDF/UA profiles.
      const auto profiles = declared_profiles(document);
      reason += " (" + core::display(profiles.front()) + " and " + core::display(profiles.back()) +
                "); name one of them as the profile to validate against";
    } catch (const core::ValidationError&) {
      // A declaration that cannot be read is reported when that profile is named.
    }
    throw invalid_declaration(std::move(reason));
  }
  const std::vector<core::ValidationProfile> profiles = declared_profiles(document);
  if (profiles.empty())
    throw core::ValidationError(core::validation_errors::MissingProfileDeclaration{});
  // Only one identification can be present here, so the list holds exactly one profile.
  return profiles.front();
}

ValidationReport validate_document(model::PdfDocument document,
                                   const InspectionSummary& inspections,
                                   core::ValidationProfile profile, core::ValidationMode mode) {
  core::ValidationFailures failures =
      collect_validation_failures(document, inspections, profile, mode);
  return finish_report(std::move(document), std::move(failures), profile);
}

ValidationReport validate_bytes_with_mode(std::string_view bytes,
                                          std::optional<core::ValidationProfile> profile,
                                          const core::SafetyLimits& limits,
                                          core::ValidationMode mode, bool locate_pages) {
  try {
    // The full preparation, with the font summary that the lazy query and declared_profiles_bytes
    // do without.
    ValidationPreparation preparation = prepare_for_validation(bytes, limits);
    const core::ValidationProfile decided = decide_profile(profile, preparation.normalized);
    // The embedded-file queries draw on this document's decode budget, so nested files and the
    // outer document share one decode total.
    const InspectionSummary inspections =
        into_inspections(preparation, bytes, limits, InspectionPlan::for_profile(decided),
                         embedded_runs(limits, preparation.document.decode_budget));
    // The report keeps the summary; what is left of the preparation only locates pages.
    ValidationReport report =
        validate_document(std::move(preparation.normalized), inspections, decided, mode);
    // Locating runs after the verdict, so a safety limit reached while locating leaves the report
    // standing.
    if (locate_pages) locate_failure_pages(report, preparation, limits);
    return report;
  } catch (const core::PdfError& error) {
    throw core::ValidationError(error);
  }
}

ValidationReport validate_pdf(const std::string& path, const core::ValidationOptions& options) {
  // read_input runs inside within_memory, so an allocation failure while reading the file also
  // ends as MemoryExhausted.
  return within_memory([&] {
    return validate_bytes_with_mode(read_input(path, options.limits), options.profile,
                                    options.limits, core::ValidationMode::Exhaustive,
                                    options.locate_pages)
        .with_source(path);
  });
}

ValidationReport validate_pdf_bytes(std::string_view bytes,
                                    const core::ValidationOptions& options) {
  return within_memory([&] {
    return validate_bytes_with_mode(bytes, options.profile, options.limits,
                                    core::ValidationMode::Exhaustive, options.locate_pages);
  });
}

core::ComplianceResult is_pdf_compliant_bytes(std::string_view bytes,
                                              const core::ValidationOptions& options) {
  return within_memory([&] { return validate_bytes_lazy(bytes, options.profile, options.limits); });
}

core::ComplianceResult is_pdf_compliant(const std::string& path,
                                        const core::ValidationOptions& options) {
  return within_memory([&] { return validate_pdf_lazy(path, options); });
}

std::vector<core::ValidationProfile> declared_profiles_bytes(std::string_view bytes,
                                                             const core::SafetyLimits& limits) {
  return within_memory([&] {
    try {
      // Only the XMP identification of the normalized document is read; no inspection runs.
      return declared_profiles(
          prepare_for_validation_without_font_summary(bytes, limits).normalized);
    } catch (const core::PdfError& error) {
      throw core::ValidationError(error);
    }
  });
}

std::vector<core::ValidationProfile> declared_profiles(const std::string& path,
                                                       const core::SafetyLimits& limits) {
  return declared_profiles_bytes(read_input(path, limits), limits);
}

}  // namespace corvane::validation
