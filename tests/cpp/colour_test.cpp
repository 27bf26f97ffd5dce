/*
 * GoogleTest cases for the colour inspections. They cover ICCBased profile headers, device colour
 * spaces checked against the output colour space, DeviceN component counts and colorants,
 * Separation consistency, structural object equivalence and output intents. Helpers build
 * in-memory documents of streams and objects, and a ColourUse whose selected spaces are labelled
 * page N /CS0. Other helpers flatten ValidationFailures into "rule message" strings, so cases
 * compare exact findings under a PDF/A-1 profile and a later one. Further tests check that decode
 * size and reference depth end the run with a PdfError rather than a finding. Others check that
 * shared subgraphs and long object chains are walked without exponential repetition or deep
 * recursion.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colour/api.hpp"
#include "colour/devicen.hpp"
#include "colour/separation.hpp"
#include "core/decode_budget.hpp"
#include "model/pdf_document.hpp"
#include "model_test_support.hpp"

namespace corvane::colour {
namespace {

using core::PdfObjectId;
using core::ValidationProfile;
using testing::document_of;
using testing::obj;
using testing::pdf_error_of;

pdf::PdfObject stream(std::string_view dictionary, std::string data) {
  // The stream is built with empty data and its raw bytes are then replaced. Any /Filter in the
  // dictionary therefore applies to the bytes as given: tests pass already-compressed data or data
  // that deliberately fails to inflate.
  pdf::PdfStream result(*obj(dictionary).dictionary(), "", 0);
  result.replace_raw_data(std::move(data));
  return result;
}

std::string flate(const std::string& data) {
  // compressBound gives a buffer large enough for any input. compress writes the real length back
  // into size, and the resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// A profile of `size` bytes with the given header facts.
std::string icc(std::string_view device_class, std::string_view color_space, int major, int minor,
                std::size_t size = 128) {
  // Zero-filled buffer laid out as an ICC header. Byte 8 holds the major version and byte 9 the
  // minor version in its high nibble, so minor 2 is stored as 0x20. The device class sits at
  // offset 12 and the data colour space at offset 16. Callers pass four-character codes such as
  // "RGB " with its trailing space, because replace inserts whatever length it is given.
  std::string bytes(size, '\0');
  bytes[8] = static_cast<char>(major);
  bytes[9] = static_cast<char>(minor << 4);
  bytes.replace(12, 4, device_class);
  bytes.replace(16, 4, color_space);
  return bytes;
}

ColourUse selecting(std::vector<std::string> spaces, bool default_gray = false) {
  ColourUse execution;
  // Each space is labelled by its position, so the second one reads page 2 /CS0, as the expected
  // device messages show.
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    execution.selected_color_spaces.push_back(
        {obj(spaces[i]), "page " + std::to_string(i + 1) + " /CS0"});
  }
  execution.uses_default_gray = default_gray;
  return execution;
}

std::vector<std::string> messages(const core::ValidationFailures& failures) {
  std::vector<std::string> out;
  // Rule id and message joined by one space; every expected string in these tests uses this form.
  for (const auto& entry : failures.entries) out.push_back(entry.rule_id + " " + entry.message);
  return out;
}

// The colour-space and device rules for one profile, with the output colour space given.
std::vector<std::string> colour_failures(ValidationProfile profile, const IccBasedSummary& summary,
                                         const std::optional<std::string>& output = std::nullopt) {
  // The definition check depends on the profile. The device check depends only on the output
  // colour space and the summary.
  core::ValidationFailures failures;
  validate_color_space_definitions(profile, summary, failures);
  validate_device_color_spaces(output, summary, failures);
  return messages(failures);
}

pdf::ParsedDocument profiles_document() {
  // Object roles: 7 is ten bytes, too short for a header. 8 is version 4.2. 9 declares /N 4 for
  // RGB data. 10 reads /N through a reference to 11. 12 is Lab with /N 3. 13 fails to inflate. 14
  // is a valid compressed RGB profile. 20 lists nine colorant names.
  return document_of({
      {7, stream("<< /N 3 >>", std::string(10, 'x'))},
      {8, stream("<< /N 3 >>", icc("mntr", "RGB ", 4, 2))},
      {9, stream("<< /N 4 >>", icc("mntr", "RGB ", 2, 1))},
      {10, stream("<< /N 11 0 R >>", icc("mntr", "RGB ", 2, 1))},
      {11, std::int64_t{3}},
      {12, stream("<< /N 3 >>", icc("scnr", "Lab ", 2, 0))},
      {13, stream("<< /N 4 /Filter /FlateDecode >>", "not deflated")},
      {14, stream("<< /N 3 /Filter /FlateDecode >>", flate(icc("prtr", "RGB ", 2, 0)))},
      {20, obj("[/Cyan /Magenta /Yellow /Black /S1 /S2 /S3 /S4 /S5]")},
  });
}

TEST(ColourSpaces, SelectedSpacesGiveFindingsPerProfileFamily) {
  const pdf::ParsedDocument document = profiles_document();
  // pdfa1 holds the expected findings under PdfA1b and pdfa2 those under PdfA3u. For example, the
  // version 4.2 profile in object 8 fails only under PDF/A-1. A nine-component DeviceN fails only
  // under PDF/A-1. Of the three DeviceN spaces in the last case, only the first reports under the
  // later profile: Magenta is a process colour, and the third lists Spot1 in /Colorants.
  const struct {
    std::vector<std::string> spaces;
    bool default_gray;
    std::optional<std::string> output;
    std::vector<std::string> pdfa1;
    std::vector<std::string> pdfa2;
  } cases[] = {
      {{},
       true,
       std::nullopt,
       {"PDFA1B-DEVICE-GRAY-001 DeviceGray is selected in content default DeviceGray, but no "
        "PDF/A-1 output colour space is defined"},
       {"PDFA1B-DEVICE-GRAY-001 DeviceGray is selected in content default DeviceGray, but no "
        "PDF/A-1 output colour space is defined"}},
      // Any output colour space satisfies gray; RGB needs an RGB one.
      {{"/DeviceGray", "/RGB"},
       false,
       "CMYK",
       {"PDFA1B-DEVICE-RGB-001 DeviceRGB is selected in page 2 /CS0, but the PDF/A-1 output "
        "colour space is Some(\"CMYK\")"},
       {"PDFA1B-DEVICE-RGB-001 DeviceRGB is selected in page 2 /CS0, but the PDF/A-1 output "
        "colour space is Some(\"CMYK\")"}},
      {{"[/Indexed [/Separation /Gold /DeviceCMYK 5 0 R] 1 <0000>]"},
       false,
       std::nullopt,
       {"PDFA1B-DEVICE-CMYK-001 DeviceCMYK is selected in page 1 /CS0/alternate or base/alternate "
        "or base, but the PDF/A-1 output colour space is None"},
       {"PDFA1B-DEVICE-CMYK-001 DeviceCMYK is selected in page 1 /CS0/alternate or base/alternate "
        "or base, but the PDF/A-1 output colour space is None"}},
      // A 10-byte profile used three times is one finding of each kind.
      {{"[/ICCBased 7 0 R]", "[/ICCBased 7 0 R]", "[/Indexed [/ICCBased 7 0 R] 1 <00>]"},
       false,
       "RGB ",
       {"PDFA1B-ICCBASED-001 ICCBased profile is shorter than the 20-byte header prefix required "
        "by this check",
        "PDFA1B-ICCBASED-COMPONENTS-001 ICCBased profile is too short to determine its data "
        "colour space"},
       {"PDFA1B-ICCBASED-COMPONENTS-001 ICCBased profile is too short to determine its data "
        "colour space"}},
      {{"[/ICCBased 8 0 R]"},
       false,
       "RGB ",
       {"PDFA1B-ICCBASED-001 ICCBased profile has class \"mntr\", colour space \"RGB \", and "
        "version 4.2"},
       {}},
      {{"[/ICCBased 9 0 R]"},
       false,
       "RGB ",
       {"PDFA1B-ICCBASED-COMPONENTS-001 ICCBased profile has /N Some(4) and data colour space "
        "\"RGB \""},
       {"PDFA1B-ICCBASED-COMPONENTS-001 ICCBased profile has /N Some(4) and data colour space "
        "\"RGB \""}},
      // /N in an object of its own is read through the reference; Lab agrees with 3.
      {{"[/ICCBased 10 0 R]", "[/ICCBased 12 0 R]", "[/ICCBased 14 0 R]"}, false, "RGB ", {}, {}},
      {{"[/DeviceN [/Cyan /Magenta /Yellow /Black /S1 /S2 /S3 /S4 /S5] /DeviceCMYK 5 0 R "
        "<< /Colorants << /S1 1 0 R /S2 1 0 R /S3 1 0 R /S4 1 0 R /S5 1 0 R >> >>]"},
       false,
       "CMYK",
       {"PDFA1B-DEVICEN-COMPONENTS-001 direct DeviceN space: page 1 /CS0 uses a DeviceN colour "
        "space with 9 components"},
       {}},
      {{"[/DeviceN [/Cyan /Spot1] /DeviceCMYK 5 0 R]",
        "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 5 0 R]",
        "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 5 0 R << /Colorants << /Spot1 1 0 R >> >>]"},
       false,
       "CMYK",
       {},
       {"PDFA1B-DEVICEN-COLORANTS-001 direct DeviceN space: page 1 /CS0 uses a spot colour "
        "without a matching DeviceN /Colorants entry"}},
  };
  // Each case is inspected once, and the one summary is judged under both profiles. The streamed
  // space count labels a failing case.
  for (const auto& c : cases) {
    const IccBasedSummary summary =
        inspect(document, selecting(c.spaces, c.default_gray), core::SafetyLimits{});
    EXPECT_EQ(colour_failures(ValidationProfile::PdfA1b, summary, c.output), c.pdfa1)
        << c.spaces.size();
    EXPECT_EQ(colour_failures(ValidationProfile::PdfA3u, summary, c.output), c.pdfa2)
        << c.spaces.size();
  }
}

TEST(ColourSpaces, ProfileFindingsCarryTheProfileObjectAndCountEachUse) {
  const pdf::ParsedDocument document = profiles_document();
  // Object 7 is selected twice and 13 once.
  const IccBasedSummary summary =
      inspect(document, selecting({"[/ICCBased 7 0 R]", "[/ICCBased 7 0 R]", "[/ICCBased 13 0 R]"}),
              core::SafetyLimits{});
  const std::vector<core::RuleFailure> pdfa1 = summary.failures.under(ValidationProfile::PdfA1b);
  // Two failures rather than three, in order of first use: the repeated profile 7 gives one header
  // finding, and the undecodable 13 gives the other.
  ASSERT_EQ(pdfa1.size(), 2u);
  EXPECT_EQ(pdfa1[0].object_id, (PdfObjectId{7, 0}));
  EXPECT_EQ(pdfa1[1].object_id, (PdfObjectId{13, 0}));
  // rfind from position 0 tests for a prefix.
  EXPECT_EQ(pdfa1[1].description.rfind("could not decode ICCBased profile stream: ", 0), 0u);
  EXPECT_EQ(summary.component_failures[1].description,
            "could not decode the ICCBased profile colour space");
  // The header findings belong to the PDF/A-1 family only.
  EXPECT_TRUE(summary.failures.under(ValidationProfile::PdfA2b).empty());
}

TEST(ColourSpaces, AProfileInflatingPastTheLimitEndsTheRun) {
  // 4096 bytes inflate past the 1024-byte limit set below.
  const pdf::ParsedDocument document =
      document_of({{7, stream("<< /N 3 /Filter /FlateDecode >>", flate(std::string(4096, 'a')))}});
  core::SafetyLimits limits;
  limits.max_decoded_stream_size = 1024;
  // The oversize decode throws IccDecodeLimit, which counts as a safety limit, instead of becoming
  // a finding.
  const core::PdfError error =
      pdf_error_of([&] { inspect(document, selecting({"[/ICCBased 7 0 R]"}), limits); });
  ASSERT_TRUE(std::holds_alternative<core::pdf_errors::IccDecodeLimit>(error.value()));
  EXPECT_EQ(
      std::get<core::pdf_errors::IccDecodeLimit>(error.value()).text.rfind("ICCBased profile: ", 0),
      0u);
  EXPECT_TRUE(error.is_safety_limit());
}

TEST(ColourSpaces, AnOutputIntentProfileAlsoUsedAsAColourSpaceIsDecodedOnce) {
  const std::string profile = icc("mntr", "RGB ", 4, 2);
  const auto document_with_intent = [&] {
    pdf::ParsedDocument document = document_of(
        {{1, obj("<< /Type /Catalog /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                 "/DestOutputProfile 14 0 R >>] >>")},
         {14, stream("<< /N 3 /Filter /FlateDecode >>", flate(profile))}},
        obj("<< /Root 1 0 R >>"));
    // A 1 MiB budget is installed so that used() reports the bytes decoded.
    document.decode_budget = std::make_shared<core::DecodeBudget>(1 << 20);
    return document;
  };
  const ColourUse use = selecting({"[/ICCBased 14 0 R]"});
  const core::SafetyLimits limits;

  const pdf::ParsedDocument alone = document_with_intent();
  const IccBasedSummary expected = inspect(alone, use, limits);
  // Inspecting alone decodes the 128-byte profile once.
  EXPECT_EQ(alone.decode_budget->used(), profile.size());

  const pdf::ParsedDocument both = document_with_intent();
  // normalize decodes the output intent's profile first, which is object 14 again.
  const model::PdfDocument normalized = model::PdfDocument::normalize(both, limits, nullptr, false);
  ASSERT_EQ(normalized.output_intents_summary.entries.size(), 1u);
  ASSERT_TRUE(normalized.output_intents_summary.entries[0].dest_output_profile_header);
  EXPECT_EQ(normalized.output_intents_summary.entries[0].dest_output_profile_header->device_class,
            "mntr");
  const IccBasedSummary summary = inspect(both, use, limits);
  // The budget still shows 128 bytes, so inspect reused the profile normalize decoded instead of
  // decoding it a second time.
  EXPECT_EQ(both.decode_budget->used(), profile.size());
  for (const ValidationProfile family : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
    // Sharing the decode must not change the findings for either family.
    EXPECT_EQ(colour_failures(family, summary), colour_failures(family, expected));
  }
  // Non-empty because the shared profile is version 4.2, which PDF/A-1 rejects.
  EXPECT_FALSE(colour_failures(ValidationProfile::PdfA1b, summary).empty());
}

TEST(ColourSpaces, DeepOrCyclicSpacesEndInTheDepthError) {
  // A thousand Indexed spaces, each based on the next; and an alternate naming itself.
  std::vector<std::pair<std::uint32_t, pdf::PdfObject>> objects;
  for (std::uint32_t n = 1; n <= 1000; ++n) {
    // Object n is an Indexed space whose base is object n+1, which makes a chain 1000 deep.
    objects.emplace_back(n, obj("[/Indexed " + std::to_string(n + 1) + " 0 R 1 <00>]"));
  }
  // The Separation's alternate space refers to object 2000 itself, which makes a cycle.
  objects.emplace_back(2000, obj("[/Separation /A 2000 0 R 5 0 R]"));
  const pdf::ParsedDocument document = document_of(std::move(objects));
  for (const char* space : {"1 0 R", "2000 0 R"}) {
    const core::PdfError error =
        pdf_error_of([&] { inspect(document, selecting({space}), core::SafetyLimits{}); });
    // Both the deep chain and the cycle end in ReferenceDepth with default limits, rather than
    // exhausting the stack or looping.
    EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(error.value())) << space;
  }
}

TEST(DeviceN, ContentAndObjectWalkFindingsStayApart) {
  // The same nine-component DeviceN appears both as a selected content space and as stored object
  // 5.
  const pdf::ParsedDocument document = document_of({
      {5, obj("[/DeviceN 20 0 R /DeviceCMYK 6 0 R]")},
      {20, obj("[/Cyan /Magenta /Yellow /Black /S1 /S2 /S3 /S4 /S5]")},
  });
  const IccBasedSummary summary =
      inspect(document, selecting({"[/DeviceN 20 0 R /DeviceCMYK 6 0 R]"}), core::SafetyLimits{});
  const std::vector<core::RuleFailure> components =
      summary.invalid_devicen_components.under(ValidationProfile::PdfA1b);
  ASSERT_EQ(components.size(), 2u);
  // The content finding is labelled by its use and carries no object id. The object-walk finding
  // names object 5.
  EXPECT_EQ(components[0].description, "page 1 /CS0 uses a DeviceN colour space with 9 components");
  EXPECT_FALSE(components[0].object_id);
  EXPECT_EQ(components[1].description, "an object uses a DeviceN colour space with 9 components");
  EXPECT_EQ(components[1].object_id, (PdfObjectId{5, 0}));
  // The spot names S1 to S5 have no /Colorants, so both paths report missing colorants too.
  EXPECT_EQ(summary.invalid_devicen_colorants.size(), 2u);
  // Nine components fail PDF/A-1 but not PDF/A-2.
  EXPECT_TRUE(summary.invalid_devicen_components.under(ValidationProfile::PdfA2b).empty());
}

TEST(DeviceN, ObjectWalkFindsEachSpaceOnceUnderItsFirstOwner) {
  std::string names;
  // 33 names, /S0 to /S32, one more than the 32 the over_32 name refers to.
  for (int i = 0; i < 33; ++i) names += " /S" + std::to_string(i);
  // Object 3 is reachable from 1 through /A and again through 2's /Same, and 2 refers back to 1.
  // Object 5's alternate space loops back to 4.
  const pdf::ParsedDocument document = document_of({
      {1, obj("<< /A [3 0 R] /B 2 0 R >>")},
      {2, obj("<< /Back 1 0 R /Same 3 0 R >>")},
      {3, obj("<< /CS [/DeviceN [" + names + "] /DeviceCMYK 4 0 R] >>")},
      // An object that is only a reference hands the walk on to what it names.
      {4, obj("5 0 R")},
      {5, obj("[/DeviceN [/Spot] /DeviceGray 4 0 R]")},
  });
  const DeviceNFindings findings = inspect_all_devicen_components(document, core::SafetyLimits{});
  const std::vector<core::RuleFailure> over_32 =
      findings.too_many_components.under(ValidationProfile::PdfA2b);
  // Despite the two paths and the cycle, object 3 is reported once, under its own id.
  ASSERT_EQ(over_32.size(), 1u);
  EXPECT_EQ(over_32[0].object_id, (PdfObjectId{3, 0}));
  // A count over PDF/A-2's bound is also over PDF/A-1's, so one finding appears under PdfA1b as
  // well.
  EXPECT_EQ(findings.too_many_components.under(ValidationProfile::PdfA1b).size(), 1u);
  ASSERT_EQ(findings.missing_colorants.size(), 2u);
  EXPECT_EQ(findings.missing_colorants[0].object_id, (PdfObjectId{3, 0}));
  // The /Spot space is found through the bare reference in object 4 but is attributed to object 5,
  // where it is stored.
  EXPECT_EQ(findings.missing_colorants[1].object_id, (PdfObjectId{5, 0}));
}

TEST(DeviceN, ObjectWalkFollowsLongChainsWithoutRecursion) {
  // An outline-like chain far longer than any native stack would allow one frame per link.
  constexpr std::uint32_t LENGTH = 200000;
  std::vector<pdf::TableEntry> entries;
  entries.reserve(LENGTH);
  // Objects 1 to LENGTH-1 each hold only a /Next reference to the following object.
  for (std::uint32_t n = 1; n < LENGTH; ++n) {
    entries.push_back(
        {{n, 0}, testing::dict({{"Next", testing::ref(n + 1)}}), pdf::Uncompressed{}});
  }
  // The last object's tint transform refers back to object 1. The walk must therefore stop at
  // objects it has already visited as well as follow the long chain.
  entries.push_back(
      {{LENGTH, 0}, obj("<< /CS [/DeviceN [/Spot] /DeviceGray 1 0 R] >>"), pdf::Uncompressed{}});
  pdf::ParsedDocument document;
  // The table is built directly from entries, without document_of.
  document.objects = pdf::ObjectTable(std::move(entries));
  const DeviceNFindings findings = inspect_all_devicen_components(document, core::SafetyLimits{});
  ASSERT_EQ(findings.missing_colorants.size(), 1u);
  // Object 1 is walked first and reaches the end of the chain through its references.
  EXPECT_EQ(findings.missing_colorants[0].object_id, (PdfObjectId{LENGTH, 0}));
}

TEST(DeviceN, ColorantsAndCounts) {
  // Object 9 is a /Colorants dictionary naming Spot1, reached by reference in the second case.
  const pdf::ParsedDocument document = document_of({{9, obj("<< /Spot1 1 >>")}});
  const core::SafetyLimits limits;
  const struct {
    const char* space;
    std::size_t count;
    bool present;
  } cases[] = {
      {"[/DeviceN [/Cyan /Spot1] /DeviceCMYK 5 0 R]", 2, false},
      {"[/DeviceN [/Cyan /Spot1] /DeviceCMYK 5 0 R << /Colorants 9 0 R >>]", 2, true},
      {"[/DeviceN [/Cyan /Spot1] /DeviceCMYK 5 0 R << /Colorants << /Spot2 1 >> >>]", 2, false},
      {"[/DeviceN [/Black /All] /DeviceCMYK 5 0 R]", 2, false},
      {"[/DeviceN [/Cyan (Magenta)] /DeviceCMYK 5 0 R]", 2, false},
      {"[/DeviceN /Cyan /DeviceCMYK 5 0 R]", 0, true},
      {"[/DeviceN 77 0 R /DeviceCMYK 5 0 R]", 0, true},
      {"[/DeviceN]", 0, true},
  };
  for (const auto& c : cases) {
    const pdf::PdfObject space = obj(c.space);
    EXPECT_EQ(devicen_component_count(document, *space.array(), limits), c.count) << c.space;
    EXPECT_EQ(devicen_colorants_present(document, *space.array(), limits), c.present) << c.space;
  }
}

// -- Separation consistency -------------------------------------------------------------

pdf::ParsedDocument separations_document() {
  // 5 and 6 hold the same 15-byte PostScript transform, raw and Flate-compressed, and /DL 15
  // states that length. 7 is a different transform. 8 and 9 fail to inflate. 10 and 11 are type 2
  // functions whose /Self refers to themselves.
  const std::string transform = "{ dup 0.5 mul }";
  return document_of({
      {5, stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>", transform)},
      {6, stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Filter /FlateDecode "
                 "/DL 15 >>",
                 flate(transform))},
      {7, stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ pop 1 }")},
      {8, stream("<< /FunctionType 4 /Filter /FlateDecode >>", "not deflated")},
      {9, stream("<< /FunctionType 4 /Filter /FlateDecode >>", "not deflated either")},
      {10, obj("<< /FunctionType 2 /Domain [0 1] /C1 [1] /N 1 /Self 10 0 R >>")},
      {11, obj("<< /FunctionType 2 /Domain [0 1] /C1 [1] /N 1 /Self 11 0 R >>")},
  });
}

TEST(Separation, ColorantsSharingANameMustAgree) {
  const pdf::ParsedDocument document = separations_document();
  const core::SafetyLimits limits;
  const struct {
    std::vector<std::string> spaces;
    std::vector<std::string> findings;
  } cases[] = {
      // Identical data stored differently, and the very same transform, agree.
      {{"[/Separation /Gold /DeviceCMYK 5 0 R]", "[/Separation /Gold /DeviceCMYK 6 0 R]",
        "[/Separation /Gold /DeviceCMYK 5 0 R]"},
       {}},
      {{"[/Separation /Gold /DeviceCMYK 5 0 R]", "[/Separation /Gold /DeviceCMYK 7 0 R]",
        "[/Separation /Gold /DeviceRGB 5 0 R]", "[/Separation /Silver /DeviceRGB 7 0 R]"},
       {"Separation /Gold has inconsistent alternate space or tint transform",
        "Separation /Gold has inconsistent alternate space or tint transform"}},
      // Data that cannot be decoded is not equal to anything.
      {{"[/Separation /Gold /DeviceCMYK 8 0 R]", "[/Separation /Gold /DeviceCMYK 9 0 R]",
        "[/Separation /Gold /DeviceCMYK 8 0 R]"},
       {"Separation /Gold has inconsistent alternate space or tint transform"}},
      // Names are told apart by their bytes, though both read as U+FFFD.
      {{"[/Separation /#7F /DeviceCMYK 5 0 R]", "[/Separation /#9F /DeviceCMYK 7 0 R]"}, {}},
      // Nested inside another space, as an Indexed base.
      {{"[/Indexed [/Separation /Gold /DeviceCMYK 5 0 R] 1 <00>]",
        "[/Indexed [/Separation /Gold /DeviceCMYK 7 0 R] 1 <00>]"},
       {"Separation /Gold has inconsistent alternate space or tint transform"}},
  };
  for (const auto& c : cases) {
    const IccBasedSummary summary = inspect(document, selecting(c.spaces), limits);
    std::vector<std::string> found;
    for (const auto& finding : summary.inconsistent_separations) {
      found.push_back(finding.description);
      // These findings come from selected content spaces, so none names an object.
      EXPECT_FALSE(finding.object_id);
    }
    EXPECT_EQ(found, c.findings) << c.spaces.front();
    // Here each finding counts as exactly one check.
    EXPECT_EQ(summary.inconsistent_separation_checks, c.findings.size());
    // Reported only for PDF/A-2 and PDF/A-3.
    for (const auto profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
      core::ValidationFailures failures;
      validate_color_space_definitions(profile, summary, failures);
      // Any number of findings becomes a single entry for PDF/A-2b, and none for PDF/A-1b.
      EXPECT_EQ(failures.entries.size(),
                c.findings.empty() || profile == ValidationProfile::PdfA1b ? 0u : 1u);
    }
  }
}

TEST(Separation, ErrorsThatEndTheRun) {
  const pdf::ParsedDocument document = separations_document();
  // A tint transform that refers to itself.
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(
      pdf_error_of([&] {
        // Comparing transforms 10 and 11 follows each /Self without end until the depth limit
        // stops it.
        inspect(document,
                selecting({"[/Separation /Gold /DeviceCMYK 10 0 R]",
                           "[/Separation /Gold /DeviceCMYK 11 0 R]"}),
                core::SafetyLimits{});
      }).value()));
  // A transform decoding past the size bound is a safety limit, not a finding.
  core::SafetyLimits limits;
  // Transform 6 inflates to 15 bytes, which is over this 4-byte bound.
  limits.max_decoded_stream_size = 4;
  const core::PdfError error = pdf_error_of([&] {
    inspect(document,
            selecting(
                {"[/Separation /Gold /DeviceCMYK 6 0 R]", "[/Separation /Gold /DeviceCMYK 7 0 R]"}),
            limits);
  });
  EXPECT_TRUE(error.is_safety_limit()) << error.display();
}

TEST(Separation, SharedSubgraphsAreComparedAndWalkedOnce) {
  // Two distinct 40-level chains in which every level refers twice to the next: compared
  // or walked path by path, they would take 2^40 steps.
  constexpr std::uint32_t LEVELS = 40;
  std::vector<std::pair<std::uint32_t, pdf::PdfObject>> objects;
  // Objects 100 to 139 and 200 to 239 each hold two references to the next level. The chains end
  // in the equal dictionaries at 140 and 240.
  for (std::uint32_t level = 0; level < LEVELS; ++level) {
    for (const std::uint32_t base : {100u, 200u}) {
      const std::string next = std::to_string(base + level + 1) + " 0 R";
      objects.emplace_back(base + level, obj("[" + next + " " + next + "]"));
    }
  }
  objects.emplace_back(100 + LEVELS, obj("<< /C1 [1] >>"));
  objects.emplace_back(200 + LEVELS, obj("<< /C1 [1] >>"));
  // A third chain whose bottom holds one inconsistent pair of Separations.
  for (std::uint32_t level = 0; level < 30; ++level) {
    const std::string next = std::to_string(301 + level) + " 0 R";
    objects.emplace_back(300 + level, obj("[" + next + " " + next + "]"));
  }
  objects.emplace_back(330, obj("[[/Separation /Ink /DeviceGray 100 0 R] "
                                "[/Separation /Ink /DeviceRGB 200 0 R]]"));
  const pdf::ParsedDocument document = document_of(std::move(objects));

  // Gold with 100 against Gold with 200 compares two equal 40-level graphs, so no Gold finding may
  // arise. The two Indexed uses of 300 reach the Ink pair, whose alternates differ.
  const IccBasedSummary summary =
      inspect(document,
              selecting({"[/Separation /Gold /DeviceCMYK 100 0 R]",
                         "[/Separation /Gold /DeviceCMYK 200 0 R]", "[/Indexed 300 0 R 1 <00>]",
                         "[/Indexed 300 0 R 1 <00>]"}),
              core::SafetyLimits{});
  ASSERT_EQ(summary.inconsistent_separations.size(), 1u);
  EXPECT_EQ(summary.inconsistent_separations[0].description,
            "Separation /Ink has inconsistent alternate space or tint transform");
  // Every path to the bottom of the third chain counts, from both uses.
  EXPECT_EQ(summary.inconsistent_separation_checks, std::size_t{1} << 31);
  core::ValidationFailures failures;
  validate_color_space_definitions(ValidationProfile::PdfA2b, summary, failures);
  ASSERT_EQ(failures.entries.size(), 1u);
  // The one entry carries the full count in failed_checks.
  EXPECT_EQ(failures.failed_checks, std::size_t{1} << 31);
}

TEST(Separation, EquivalenceComparesStructure) {
  const pdf::ParsedDocument document = separations_document();
  // Objects resolve through separations_document, so 5 and 6 can be compared by their decoded
  // data.
  ObjectEquivalence equivalence(document, core::SafetyLimits{});
  const struct {
    const char* left;
    const char* right;
    bool equivalent;
  } cases[] = {
      {"[1 /A (s)]", "[1 /A (s)]", true},
      {"[1 /A]", "[1 /A 2]", false},
      {"<< /A 1 /B [2] >>", "<< /B [2] /A 1 >>", true},
      {"<< /A 1 >>", "<< /A 1 /B 2 >>", false},
      {"5 0 R", "6 0 R", true},
      {"5 0 R", "7 0 R", false},
      {"5 0 R", "<< /FunctionType 4 >>", false},
      {"1", "1.0", false},
      {"99 0 R", "99 0 R", true},
      {"99 0 R", "98 0 R", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equivalence.equivalent_pdf_objects(obj(c.left), obj(c.right), 0), c.equivalent)
        << c.left << " vs " << c.right;
  }
}

// -- Output intents -------------------------------------------------------------------

model::OutputIntentSummary intent(std::string subtype, std::optional<model::IccHeader> header,
                                  std::optional<PdfObjectId> profile_id) {
  // Every presence flag is set, so cases vary only the subtype, the profile header and the profile
  // id.
  model::OutputIntentSummary entry;
  entry.subtype = std::move(subtype);
  entry.subtype_present = true;
  entry.is_dictionary_based = true;
  entry.dest_output_profile_present = true;
  entry.dest_output_profile_is_stream = true;
  entry.dest_output_profile_header = std::move(header);
  entry.dest_output_profile_id = profile_id;
  return entry;
}

model::IccHeader header(std::string device_class, std::string color_space, std::uint8_t major) {
  // The minor version is always 0, which is why the messages read 4.0.
  return model::IccHeader{std::move(device_class), std::move(color_space), major, 0};
}

TEST(OutputIntents, ProfilesIdentityAndPdfXReference) {
  const auto rgb = header("mntr", "RGB ", 2);
  const auto cmyk_v4 = header("prtr", "CMYK", 4);
  const PdfObjectId catalog{1, 0};
  // A PDF/X intent that also carries /DestOutputProfileRef.
  model::OutputIntentSummary pdfx = intent("GTS_PDFX", rgb, PdfObjectId{20, 0});
  pdfx.dest_output_profile_ref_present = true;
  model::OutputIntentSummary undecodable = intent("GTS_PDFA1", std::nullopt, std::nullopt);
  // No header and no id, only a decode error, which the message appends as the direct profile.
  undecodable.dest_output_profile_decode_error = "could not decode ICC output profile stream: x";
  const struct {
    std::vector<model::OutputIntentSummary> entries;
    std::vector<std::string> pdfa1;
    std::vector<std::string> pdfa2;
  } cases[] = {
      {{}, {}, {}},
      {{intent("GTS_PDFA1", rgb, PdfObjectId{20, 0})}, {}, {}},
      {{intent("GTS_PDFA1", rgb, PdfObjectId{20, 0}), intent("GTS_PDFA1", rgb, PdfObjectId{20, 0})},
       {},
       {}},
      {{intent("GTS_PDFA1", cmyk_v4, PdfObjectId{20, 0})},
       {"PDFA1B-OUTPUTINTENT-001 20 0: ICC output profile has class \"prtr\", colour space "
        "\"CMYK\", and version 4.0"},
       {}},
      {{intent("GTS_PDFA1", rgb, PdfObjectId{20, 0}), intent("GTS_PDFA1", rgb, PdfObjectId{21, 0})},
       {"PDFA1B-OUTPUTINTENT-IDENTITY-001 output intents reference different indirect "
        "destination profiles: 20 0 and 21 0"},
       {"PDFA1B-OUTPUTINTENT-IDENTITY-001 output intents reference different indirect "
        "destination profiles: 20 0 and 21 0"}},
      {{intent("GTS_PDFA1", std::nullopt, PdfObjectId{20, 0}), undecodable},
       {"PDFA1B-OUTPUTINTENT-001 20 0: ICC output profile is shorter than the 20-byte header "
        "prefix required by this check; direct profile: could not decode ICC output profile "
        "stream: x"},
       {"PDFA1B-OUTPUTINTENT-001 20 0: ICC output profile is shorter than the 20-byte header "
        "prefix required by this check; direct profile: could not decode ICC output profile "
        "stream: x"}},
      {{pdfx},
       {},
       {"PDFA1B-OUTPUTINTENT-PROFILE-REF-001 a PDF/X OutputIntent contains the forbidden "
        "/DestOutputProfileRef entry"}},
  };
  for (const auto& c : cases) {
    model::PdfDocument document;
    document.catalog_reference = catalog;
    document.output_intents_summary.entries = c.entries;
    // Each case is judged under PdfA1b and PdfA2u, and compared with the matching column.
    for (const auto profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2u}) {
      core::ValidationFailures failures;
      validate_output_intents(profile, document, failures);
      EXPECT_EQ(messages(failures), profile == ValidationProfile::PdfA1b ? c.pdfa1 : c.pdfa2)
          << c.entries.size();
      for (const auto& failure : failures.entries) {
        if (failure.rule_id == "PDFA1B-OUTPUTINTENT-001") {
          // The object survives only for a single finding.
          EXPECT_EQ(failure.object_id.has_value(), c.entries.size() == 1);
        } else {
          // Every other rule points at the catalog reference set above.
          EXPECT_EQ(failure.object_id, catalog);
        }
      }
    }
  }
}

TEST(OutputIntents, OutputColourSpaceIsTheLastPdfaProfiles) {
  const auto rgb = header("mntr", "RGB ", 2);
  const auto cmyk = header("prtr", "CMYK", 2);
  // The PDF/X intent is ignored, and the later GTS_PDFA2 CMYK replaces the earlier RGB.
  EXPECT_EQ(pdfa_output_color_space({intent("GTS_PDFA1", rgb, std::nullopt),
                                     intent("GTS_PDFA2", cmyk, std::nullopt),
                                     intent("GTS_PDFX", rgb, std::nullopt)}),
            "CMYK");
  // The last PDF/A intent has no header, so the result is empty and the earlier RGB is not used.
  EXPECT_EQ(pdfa_output_color_space({intent("GTS_PDFA1", rgb, std::nullopt),
                                     intent("GTS_PDFA3", std::nullopt, std::nullopt)}),
            std::nullopt);
  // With no PDF/A intent at all, there is no output colour space.
  EXPECT_EQ(pdfa_output_color_space({intent("GTS_PDFX", rgb, std::nullopt)}), std::nullopt);
}

}  // namespace
}  // namespace corvane::colour
