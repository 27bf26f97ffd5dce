/*
 * Compares each Info dictionary entry with its XMP counterpart and reports one failure for each
 * disagreement. A table pairs every Info key except Author with a member pointer into XmpMetadata,
 * a label for the message and a text or date comparison. Author is checked on its own against
 * dc:creator. An entry agrees only when XMP holds exactly one matching value, and an Info entry
 * that is absent is never reported.
 */
#include "metadata/info_consistency.hpp"

#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "metadata/rule_rows.hpp"
#include "metadata/xmp_date.hpp"
#include "metadata/xmp_namespaces.hpp"

namespace corvane::metadata {
namespace {

// Text compares the bytes exactly; Date passes both strings to dates_equivalent and lets it
// decide.
enum class Comparison : std::uint8_t { Text, Date };

struct FieldPair {
  const core::Rule& rule;
  std::string_view info_key;
  // Read through ->* in compare_field, so one table row can point at any list member of
  // XmpMetadata.
  std::vector<std::string> XmpMetadata::*xmp_values;
  std::string_view xmp_label;
  Comparison comparison;
  // Empty on text rows. On date rows it builds the key looked up in
  // invalid_predefined_xmp_value_types, for example "{" + XMP_NAMESPACE + "}CreateDate (date)".
  std::string_view xmp_name;  // the local name in the xmp namespace, for dates
};

// Title must stay at index 0. validate_info_consistency runs row 0, then Author, then rows 1
// onward, which gives the reporting order the header promises.
const FieldPair TEXT_AND_DATE_FIELDS[] = {
    {rows::INFO_TITLE, "Title", &XmpMetadata::title_x_default, "dc:title['x-default']",
     Comparison::Text, ""},
    {rows::INFO_SUBJECT, "Subject", &XmpMetadata::description_x_default,
     "dc:description['x-default']", Comparison::Text, ""},
    {rows::INFO_KEYWORDS, "Keywords", &XmpMetadata::keywords, "pdf:Keywords", Comparison::Text, ""},
    {rows::INFO_CREATOR, "Creator", &XmpMetadata::creator_tools, "xmp:CreatorTool",
     Comparison::Text, ""},
    {rows::INFO_PRODUCER, "Producer", &XmpMetadata::producers, "pdf:Producer", Comparison::Text,
     ""},
    {rows::INFO_CREATIONDATE, "CreationDate", &XmpMetadata::create_dates, "xmp:CreateDate",
     Comparison::Date, "CreateDate"},
    {rows::INFO_MODDATE, "ModDate", &XmpMetadata::modify_dates, "xmp:ModifyDate", Comparison::Date,
     "ModifyDate"},
};

// A shared empty list, so that `values` can bind a reference when there is no XMP packet at all.
const std::vector<std::string> NO_VALUES;

void push(const core::Rule& rule, std::string message, std::optional<core::PdfObjectId> info_object,
          core::ValidationFailures& failures) {
  failures.report(rule, std::move(message), info_object);
}

void compare_field(const FieldPair& field, const std::map<std::string, std::string>& info,
                   std::optional<core::PdfObjectId> info_object, const XmpMetadata* xmp,
                   core::ValidationFailures& failures) {
  const std::vector<std::string>& values = xmp == nullptr ? NO_VALUES : xmp->*field.xmp_values;
  if (field.comparison == Comparison::Date) {
    // A date whose XMP value is malformed is reported by the value-type rule instead.
    const std::string invalid_key =
        "{" + std::string(XMP_NAMESPACE) + "}" + std::string(field.xmp_name) + " (date)";
    // A date with nothing to compare against is skipped. A text field with no XMP still falls
    // through and is reported: Info Title "Report" with xmp null gives empty values, size 0, and
    // one failure.
    if (xmp == nullptr || values.empty() ||
        xmp->invalid_predefined_xmp_value_types.contains(invalid_key)) {
      return;
    }
  }
  const auto entry = info.find(std::string(field.info_key));
  if (entry == info.end()) return;
  const std::string& text = entry->second;
  // Exactly one XMP value is required, so two values fail even when one of them equals the Info
  // text.
  bool agrees = values.size() == 1;
  if (agrees) {
    agrees = field.comparison == Comparison::Text ? values.front() == text
                                                  : dates_equivalent(text, values.front());
  }
  if (agrees) return;
  push(field.rule,
       "Info " + std::string(field.info_key) + " " + core::quoted(text) + " is not equivalent to " +
           std::string(field.xmp_label) + " " + core::quoted_list(values),
       info_object, failures);
}

void compare_author(const std::map<std::string, std::string>& info,
                    std::optional<core::PdfObjectId> info_object, const XmpMetadata* xmp,
                    core::ValidationFailures& failures) {
  const auto entry = info.find("Author");
  if (entry == info.end()) return;
  // Agreement needs a creator container count of one and a single creator equal to Author. Any
  // other count is reported, even when some creator matches.
  if (xmp != nullptr && xmp->creator_container_count == 1 && xmp->creators.size() == 1 &&
      xmp->creators.front() == entry->second) {
    return;
  }
  // The message shows None when there is no packet, and otherwise Some(...) around the quoted
  // creator list, which may be empty.
  const std::string creators =
      xmp == nullptr ? "None" : "Some(" + core::quoted_list(xmp->creators) + ")";
  push(rows::INFO_AUTHOR,
       "Info Author " + core::quoted(entry->second) + " does not equal the sole dc:creator entry " +
           creators,
       info_object, failures);
}

}  // namespace

void validate_info_consistency(const std::map<std::string, std::string>& info,
                               std::optional<core::PdfObjectId> info_object, const XmpMetadata* xmp,
                               core::ValidationFailures& failures) {
  // Title runs before Author so that failures follow the Title, Author, Subject, ... order, while
  // Author stays outside the table.
  compare_field(TEXT_AND_DATE_FIELDS[0], info, info_object, xmp, failures);
  compare_author(info, info_object, xmp, failures);
  for (std::size_t i = 1; i < std::size(TEXT_AND_DATE_FIELDS); ++i)
    compare_field(TEXT_AND_DATE_FIELDS[i], info, info_object, xmp, failures);
}

}  // namespace corvane::metadata
