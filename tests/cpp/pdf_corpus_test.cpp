#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pdf/content.hpp"
#include "pdf/document.hpp"
#include "pdf/error.hpp"
#include "syntax/raw_scan.hpp"

namespace corvane::pdf {
namespace {

// The shared sample of a public PDF/A test suite sits beside the checkout.
std::filesystem::path corpus_root() {
  return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "shared" / "corpus" /
         "files";
}

// Every file loads, strictly where its syntax allows and leniently otherwise, and every
// stream either decodes or fails with a reader error.
TEST(PdfCorpus, EveryFileLoads) {
  const auto root = corpus_root();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  std::size_t files = 0;
  std::size_t lenient_only = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file() || item.path().extension() != ".pdf") continue;
    ++files;
    std::ifstream file(item.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    const auto input = std::make_shared<const std::string>(buffer.str());
    SCOPED_TRACE(item.path().string());
    std::optional<ParsedDocument> document;
    try {
      document = load(input, LoadOptions{});
    } catch (const Error&) {
      ++lenient_only;
      try {
        document = load(input, LoadOptions{core::DEFAULT_MAX_DECODED_STREAM_SIZE, false});
      } catch (const Error& error) {
        ADD_FAILURE() << error.what();
        continue;
      }
    }
    EXPECT_GT(document->objects.size(), 0u);
    EXPECT_TRUE(document->trailer.contains("Root"));
    for (const TableEntry& entry : document->objects.entries()) {
      const PdfStream* stream = entry.object.stream();
      if (stream == nullptr) continue;
      try {
        const std::string decoded =
            document->decode(*stream, core::DEFAULT_MAX_DECODED_STREAM_SIZE);
        const PdfObject* type = stream->dictionary().get("Type");
        if (type == nullptr && !stream->dictionary().contains("Subtype") &&
            !stream->dictionary().contains("Length1")) {
          try {
            parse_content(decoded);
          } catch (const Error&) {
          }
        }
      } catch (const Error&) {
      }
    }
  }
  EXPECT_GT(files, 0u);
  // A handful of files carry deliberate syntax damage; most must load strictly.
  EXPECT_LT(lenient_only * 50, files);
}

// The raw index keeps each value's span and what the value limits found in it instead
// of the value: parsing the span again gives a value that ends where the span does and
// has exactly the facts the index kept.
TEST(PdfCorpus, RawIndexSpansGiveBackTheirValues) {
  const auto root = corpus_root();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  const core::SafetyLimits limits;
  std::size_t values = 0;
  std::size_t with_facts = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file() || item.path().extension() != ".pdf") continue;
    std::ifstream file(item.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string bytes = buffer.str();
    SCOPED_TRACE(item.path().string());
    const syntax::RawScanIndex index = syntax::scan_raw_index(bytes, limits);
    for (const auto& [position, location] : index.objects) {
      if (!location.value) continue;
      ++values;
      syntax::RawParser parser(bytes, location.value->start, limits.max_reference_depth,
                               limits.max_object_count);
      const std::optional<syntax::RawValue> value = parser.parse_value();
      ASSERT_TRUE(value) << position;
      EXPECT_EQ(parser.position(), location.value->end);
      const syntax::ValueLimitFacts facts = syntax::raw_value_facts(*value);
      const syntax::ValueLimitFacts* kept = index.value_facts_at(position);
      if (kept != nullptr) ++with_facts;
      EXPECT_EQ(kept == nullptr ? syntax::ValueLimitFacts{} : *kept, facts) << position;
    }
  }
  EXPECT_GT(values, 0u);
  EXPECT_GT(with_facts, 0u);
}

}  // namespace
}  // namespace corvane::pdf
