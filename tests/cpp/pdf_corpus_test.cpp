/*
 * Runs the reader over a directory of sample PDF files and checks it against the separate raw
 * scanner. Each test walks every .pdf file under corpus_root recursively, and skips itself when
 * that directory is absent. One test requires each file to load, strictly or else leniently, and
 * then drives stream decoding and content parsing over it. Another reparses every span the raw
 * index kept and checks where it ends and what limit facts it has. The last compares each object
 * the strict loader read from a file offset with a raw parse at that offset, using same_value
 * recursively.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <variant>
#include <sstream>

#include "pdf/content.hpp"
#include "pdf/document.hpp"
#include "pdf/error.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/raw_value.hpp"

namespace corvane::pdf {
namespace {

// The shared sample of a public PDF/A test suite sits beside the checkout.
std::filesystem::path corpus_root() {
  // The path comes from __FILE__ rather than the working directory: from tests/cpp, three parent
  // steps lead one level above the directory that holds tests.
  return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "shared" / "corpus" /
         "files";
}

// Binary mode keeps the bytes exactly as stored, which the offsets and spans compared below refer
// to.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

// Whether the reader's value says what the raw parser read from the same bytes: same
// kind, numbers, names and string bytes, and for a dictionary the first position and
// last value of each key. The two parsers share no code, so agreement over the corpus
// pins the compact representation to what the bytes spell.
::testing::AssertionResult same_value(const PdfObject& object, const syntax::RawValue& raw,
                                      std::size_t depth = 0) {
  using ::testing::AssertionFailure;
  using ::testing::AssertionSuccess;
  // Past 64 nested levels nothing more is compared and the branch counts as a match, which bounds
  // the recursion on deeply nested values.
  if (depth > 64) return AssertionSuccess();
  const auto& value = raw.value;
  if (std::holds_alternative<syntax::RawNull>(value)) {
    return object.is_null() ? AssertionSuccess() : AssertionFailure() << "not null";
  }
  if (const auto* boolean = std::get_if<syntax::RawBoolean>(&value)) {
    if (object.boolean() && *object.boolean() == boolean->value) return AssertionSuccess();
    return AssertionFailure() << "boolean differs";
  }
  if (const auto* integer = std::get_if<syntax::RawInteger>(&value)) {
    // The expected integer is clamped into the int64 range first, so a raw integer beyond that
    // range matches only a reader integer at the nearest bound; one above INT64_MAX must read back
    // as INT64_MAX.
    const syntax::RawInteger clamped =
        std::clamp<syntax::RawInteger>(*integer, std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max());
    if (object.integer() && *object.integer() == static_cast<std::int64_t>(clamped)) {
      return AssertionSuccess();
    }
    return AssertionFailure() << "integer differs";
  }
  // The reader holds reals as float, so the raw double is narrowed and then accepted when equal or
  // within a relative 1e-6; for 72.5 the allowed gap is 7.25e-5, and below magnitude 1 it stays at
  // 1e-6.
  if (const auto* real = std::get_if<double>(&value)) {
    if (object.real() == nullptr) return AssertionFailure() << "not a real";
    const float expected = static_cast<float>(*real);
    if (*object.real() == expected || std::fabs(*object.real() - expected) <=
                                          1e-6f * std::max(1.0f, std::fabs(expected))) {
      return AssertionSuccess();
    }
    return AssertionFailure() << "real differs: " << *object.real() << " " << *real;
  }
  if (const auto* name = std::get_if<syntax::RawName>(&value)) {
    if (object.name() && object.name()->bytes == name->bytes) return AssertionSuccess();
    return AssertionFailure() << "name differs: /" << name->bytes;
  }
  // A string matches only when its bytes and its hex or literal form both agree.
  if (const auto* string = std::get_if<syntax::RawString>(&value)) {
    if (object.string() && object.string()->bytes == string->bytes &&
        object.string()->hex == string->is_hex) {
      return AssertionSuccess();
    }
    return AssertionFailure() << "string differs";
  }
  if (const auto* reference = std::get_if<syntax::RawReference>(&value)) {
    if (object.reference() && object.reference()->number == reference->number &&
        object.reference()->generation == reference->generation) {
      return AssertionSuccess();
    }
    return AssertionFailure() << "reference differs";
  }
  if (const auto* items = std::get_if<syntax::RawArray>(&value)) {
    // Arrays need equal length and must match element by element; the index of the first mismatch
    // is added to the message.
    if (!object.array() || object.array()->size() != items->size()) {
      return AssertionFailure() << "array differs";
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
      auto same = same_value((*object.array())[i], (*items)[i], depth + 1);
      if (!same) return same << " at [" << i << "]";
    }
    return AssertionSuccess();
  }
  if (const auto* entries = std::get_if<syntax::RawDictionary>(&value)) {
    // For a stream object only its dictionary is compared with the raw dictionary.
    const PdfDictionary* dictionary =
        object.stream() ? &object.stream()->dictionary() : object.dictionary();
    if (dictionary == nullptr) return AssertionFailure() << "not a dictionary";
    // Duplicate keys collapse to their first position: raw << /A 1 /B 2 /A 3 >> gives the order
    // [A, B], so the reader's dictionary must hold exactly two entries, A then B.
    std::vector<std::string_view> first_order;
    for (const auto& entry : *entries) {
      if (std::find(first_order.begin(), first_order.end(), entry.key) == first_order.end()) {
        first_order.push_back(entry.key);
      }
    }
    if (dictionary->size() != first_order.size()) return AssertionFailure() << "keys differ";
    for (std::size_t i = 0; i < first_order.size(); ++i) {
      if (dictionary->entries()[i].key != first_order[i]) {
        return AssertionFailure() << "key order differs at /" << first_order[i];
      }
      const PdfObject* stored = dictionary->get(first_order[i]);
      // Each value is compared one level deeper with the raw dictionary's value for that key, and
      // the key is named in any failure.
      auto same = same_value(*stored, *raw.dictionary_value(first_order[i]), depth + 1);
      if (!same) return same << " in /" << first_order[i];
    }
    return AssertionSuccess();
  }
  return AssertionFailure() << "raw token the reader has no value for";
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
    // Strict loading comes first; only when it throws does the file count as lenient_only and get
    // a second, non-strict load. A file that fails both is reported and skipped.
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
    // document is always set here, since a double failure continues the loop.
    EXPECT_GT(document->objects.size(), 0u);
    EXPECT_TRUE(document->trailer.contains("Root"));
    for (const TableEntry& entry : document->objects.entries()) {
      const PdfStream* stream = entry.object.stream();
      if (stream == nullptr) continue;
      // A reader Error while decoding or parsing is accepted; any other exception escapes the loop
      // and fails the test.
      try {
        const std::string decoded =
            document->decode(*stream, core::DEFAULT_MAX_DECODED_STREAM_SIZE);
        // Only streams with no Type, Subtype or Length1 entry go to the content parser, and its
        // errors are swallowed, so this pass only requires it to return or throw Error.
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
  // The bound allows fewer than one lenient file in 50: with 200 files, 3 lenient ones pass (150 <
  // 200) and 4 fail (200 is not less).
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
    // The index and the reparse below use the same default SafetyLimits for depth and object
    // count.
    const syntax::RawScanIndex index = syntax::scan_raw_index(bytes, limits);
    for (const auto& [position, location] : index.objects) {
      if (!location.value) continue;
      ++values;
      // The reparse starts at the kept span's start and must stop exactly at its end, so the span
      // covers the whole value and nothing beyond it.
      syntax::RawParser parser(bytes, location.value->start, limits.max_reference_depth,
                               limits.max_object_count);
      const std::optional<syntax::RawValue> value = parser.parse_value();
      ASSERT_TRUE(value) << position;
      EXPECT_EQ(parser.position(), location.value->end);
      const syntax::ValueLimitFacts facts = syntax::raw_value_facts(*value);
      // When no facts were kept for a position, the recomputed facts must equal a default
      // ValueLimitFacts; with_facts > 0 at the end requires at least one position to have kept
      // some.
      const syntax::ValueLimitFacts* kept = index.value_facts_at(position);
      if (kept != nullptr) ++with_facts;
      EXPECT_EQ(kept == nullptr ? syntax::ValueLimitFacts{} : *kept, facts) << position;
    }
  }
  EXPECT_GT(values, 0u);
  EXPECT_GT(with_facts, 0u);
}

// Every object the reader took from its place in the file holds what an independent
// parse of the same bytes finds there.
TEST(PdfCorpus, LoadedValuesMatchTheBytes) {
  const auto root = corpus_root();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  const core::SafetyLimits limits;
  std::size_t compared = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file() || item.path().extension() != ".pdf") continue;
    const auto input = std::make_shared<const std::string>(read_bytes(item.path()));
    SCOPED_TRACE(item.path().string());
    std::optional<ParsedDocument> document;
    try {
      document = load(input, LoadOptions{});
    } catch (const Error&) {
      continue;  // damaged files are compared by the lenient loader's own tests
    }
    if (document->encryption) continue;  // decrypted strings differ from the bytes
    const syntax::RawScanIndex index = syntax::scan_raw_index(*input, limits);
    std::map<std::size_t, syntax::ByteRange> spans;
    // Spans are keyed by the position the index records for each object, so table entries can be
    // found by their file offset.
    for (const auto& [position, location] : index.objects) {
      if (location.value) spans.emplace(position, *location.value);
    }
    // Only entries with an Uncompressed location are compared, and offsets the index holds no span
    // for are skipped.
    for (const TableEntry& entry : document->objects.entries()) {
      const auto* place = std::get_if<Uncompressed>(&entry.location);
      if (place == nullptr) continue;
      const auto span = spans.find(place->offset);
      if (span == spans.end()) continue;
      syntax::RawParser parser(*input, span->second.start, limits.max_reference_depth,
                               limits.max_object_count);
      const std::optional<syntax::RawValue> raw = parser.parse_value();
      ASSERT_TRUE(raw) << place->offset;
      EXPECT_TRUE(same_value(entry.object, *raw)) << "object " << entry.id.number;
      ++compared;
    }
  }
  // More than 1000 comparisons are required, so a corpus that the skips above mostly pass over
  // still fails.
  EXPECT_GT(compared, 1000u);
}

}  // namespace
}  // namespace corvane::pdf
