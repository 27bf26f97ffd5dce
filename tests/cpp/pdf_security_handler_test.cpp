/*
 * Tests the standard PDF security handler and the loading of encrypted documents against encrypted
 * fixture files and their qpdf --show-encryption reports. A small reader, Fixture, walks each
 * file's classic cross-reference table to collect raw objects and the trailer. parameters_of
 * copies the Encrypt dictionary into EncryptionParameters, and probes_of finds three objects whose
 * plaintexts are known constants. The handler tests open with those parameters and compare the
 * file key, permissions and decrypted probes, or change one parameter and check the OpenFailure.
 * The loader tests check that an opened document comes back decrypted without Encrypt in its
 * trailer, while an unopened one keeps every object exactly as stored.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "model/loading.hpp"
#include "model/pdf_document.hpp"
#include "pdf/document.hpp"
#include "pdf/error.hpp"
#include "pdf/indirect.hpp"
#include "pdf/security_handler.hpp"
#include "pdf_writer.hpp"
#include "syntax/raw_value.hpp"

namespace corvane::pdf {
namespace {

// What make_fixtures.py put into every encrypted fixture before encrypting it.
constexpr std::string_view TITLE = "Encrypted title (probe)";
// Plaintext of the page content stream, compared both with the raw stored bytes (which must
// differ) and with the decrypted result.
constexpr std::string_view CONTENT = "BT /F1 12 Tf 72 712 Td (corvane content stream) Tj ET\n";
// Prefix of the XMP packet; its presence in the raw stream shows whether the Metadata stream was
// stored unencrypted.
constexpr std::string_view METADATA_START = "<?xpacket begin=";

// Resolved from this source file's location (tests/cpp, then up one level to tests), so the
// fixtures are found whatever the working directory is.
const std::filesystem::path FIXTURES =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "encrypted";

// Reads in binary mode so CR LF bytes and byte offsets stay exactly as stored; a missing file
// yields an empty string, which callers assert against.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lowercase hex, two digits per byte, in the form the report prints the key; the unsigned char
// cast keeps bytes at or above 0x80 from sign-extending, so "\x0a\xff" becomes "0aff".
std::string to_hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    out += pair;
  }
  return out;
}

// The value after "<label> = " in qpdf's --show-encryption report.
std::string report_value(const std::string& report, const std::string& label) {
  // Returns the rest of the first line that starts with "label = ", or an empty string if there is
  // none; for the line "P = -3372" and label "P" it returns "-3372". The " = " suffix keeps "P"
  // from matching labels such as "Perms".
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(label + " = ")) return line.substr(label.size() + 3);
  }
  return {};
}

// One indirect object as the fixture stores it; the generation is always 0, and stream is a view
// into the owning Fixture's bytes, so it must not outlive that Fixture.
struct FixtureObject {
  PdfObjectId id;
  syntax::RawValue value;
  std::string_view stream;  // raw stream data; empty for other objects
};

// The objects of a fixture, found through its classic cross-reference table (the fixtures
// are written without object streams), and its trailer.
struct Fixture {
  std::string bytes;
  std::vector<FixtureObject> objects;
  syntax::RawValue trailer;

  // Finds the last "\nxref\n" and the last "trailer" and parses the trailer dictionary after the
  // 7-letter keyword; if either is missing, objects stays empty, which the tests check.
  explicit Fixture(const std::string& name) : bytes(read_file(FIXTURES / (name + ".pdf"))) {
    const std::string_view view(bytes);
    const std::size_t xref = view.rfind("\nxref\n");
    const std::size_t trailer_at = view.rfind("trailer");
    if (xref == std::string_view::npos || trailer_at == std::string_view::npos) return;
    trailer = parse(trailer_at + 7);
    unsigned count = 0;
    int header_size = 0;
    // Reads a single subsection header "0 N"; %n records how many bytes it took so the entries can
    // be located.
    std::sscanf(bytes.c_str() + xref + 6, "0 %u\n%n", &count, &header_size);
    // Entry 0 is the head of the free list, so objects are numbered from 1 to N-1.
    for (unsigned number = 1; number < count; ++number) {
      // Each classic entry is exactly 20 bytes. With the header "0 8\n" (4 bytes), object 3's
      // entry starts at xref + 6 + 4 + 60.
      const std::size_t entry = xref + 6 + static_cast<std::size_t>(header_size) + 20 * number;
      const std::size_t offset = std::stoul(bytes.substr(entry, 10));
      // The first 10 digits of the entry give the offset; the value begins right after the "obj"
      // keyword that follows it.
      const std::size_t value_at = view.find("obj", offset) + 3;
      syntax::RawParser parser(view, value_at, 64, 4096);
      auto value = parser.parse_value();
      // Objects that do not parse are left out rather than stopping the scan.
      if (!value) continue;
      FixtureObject object{{number, 0}, std::move(*value), {}};
      parser.skip_whitespace_and_comments();
      // The stream keyword is followed by CR LF or LF, and the data starts after that end-of-line.
      if (view.substr(parser.position()).starts_with("stream")) {
        std::size_t data = parser.position() + 6;
        data += view[data] == '\r' ? 2 : 1;
        const auto* length = object.value.dictionary_value("Length");
        // Takes exactly Length bytes of the still-encrypted data, read from the dictionary's own
        // Length entry.
        object.stream = view.substr(data, static_cast<std::size_t>(*length->integer()));
      }
      objects.push_back(std::move(object));
    }
  }

  // Falls back to a default-constructed RawValue when parsing fails.
  syntax::RawValue parse(std::size_t position) const {
    syntax::RawParser parser(bytes, position, 64, 4096);
    return parser.parse_value().value_or(syntax::RawValue{});
  }

  // Linear search by object number alone; generations are ignored, since the fixtures use only
  // generation 0.
  const FixtureObject* object(std::uint64_t number) const {
    for (const auto& object : objects) {
      if (object.id.number == number) return &object;
    }
    return nullptr;
  }

  // Returns the first matching object in cross-reference order, or null.
  const FixtureObject* find(const std::function<bool(const FixtureObject&)>& matches) const {
    for (const auto& object : objects) {
      if (matches(object)) return &object;
    }
    return nullptr;
  }

  // Follows an indirect reference stored under key; null if the key is missing, is not a
  // reference, or names an object the table did not yield.
  const FixtureObject* referenced(const syntax::RawValue& dictionary, std::string_view key) const {
    const auto* value = dictionary.dictionary_value(key);
    const auto* reference =
        value == nullptr ? nullptr : std::get_if<syntax::RawReference>(&value->value);
    return reference == nullptr ? nullptr : object(reference->number);
  }
};

// These three helpers turn an absent or differently typed value into nullopt, so the handler sees
// missing entries as missing.
std::optional<std::string> name_of(const syntax::RawValue* value) {
  if (value == nullptr || value->name() == nullptr) return std::nullopt;
  return value->name()->bytes;
}
std::optional<std::string> string_of(const syntax::RawValue* value) {
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return value->string()->bytes;
}
std::optional<std::int64_t> integer_of(const syntax::RawValue* value) {
  if (value == nullptr || !value->integer()) return std::nullopt;
  return static_cast<std::int64_t>(*value->integer());
}

// Copies the Encrypt dictionary entry by entry without checking it, leaving judgement to
// SecurityHandler::open; a trailer with no Encrypt reference gives default parameters.
EncryptionParameters parameters_of(const Fixture& fixture) {
  const FixtureObject* encrypt = fixture.referenced(fixture.trailer, "Encrypt");
  if (encrypt == nullptr) return {};
  const syntax::RawValue& dictionary = encrypt->value;
  EncryptionParameters parameters;
  parameters.filter = name_of(dictionary.dictionary_value("Filter"));
  parameters.v = integer_of(dictionary.dictionary_value("V"));
  parameters.r = integer_of(dictionary.dictionary_value("R"));
  parameters.length = integer_of(dictionary.dictionary_value("Length"));
  parameters.p = integer_of(dictionary.dictionary_value("P"));
  parameters.o = string_of(dictionary.dictionary_value("O"));
  parameters.u = string_of(dictionary.dictionary_value("U"));
  parameters.oe = string_of(dictionary.dictionary_value("OE"));
  parameters.ue = string_of(dictionary.dictionary_value("UE"));
  parameters.perms = string_of(dictionary.dictionary_value("Perms"));
  // EncryptMetadata is set only when it is a real boolean; otherwise it keeps its default.
  if (const auto* flag = dictionary.dictionary_value("EncryptMetadata")) {
    if (const auto* boolean = std::get_if<syntax::RawBoolean>(&flag->value)) {
      parameters.encrypt_metadata = boolean->value;
    }
  }
  // Each crypt filter sub-dictionary contributes its CFM and Length, keyed by its name (for
  // example StdCF).
  if (const auto* filters = dictionary.dictionary_value("CF"); filters && filters->dictionary()) {
    for (const auto& [name, filter] : *filters->dictionary()) {
      parameters.crypt_filters[name] = {name_of(filter.dictionary_value("CFM")),
                                        integer_of(filter.dictionary_value("Length"))};
    }
  }
  parameters.stm_f = name_of(dictionary.dictionary_value("StmF"));
  parameters.str_f = name_of(dictionary.dictionary_value("StrF"));
  parameters.eff = name_of(dictionary.dictionary_value("EFF"));
  // Only the first file identifier string is passed on.
  if (const auto* id = fixture.trailer.dictionary_value("ID"); id && id->array()) {
    parameters.id_first = string_of(&id->array()->front());
  }
  return parameters;
}

// The three encrypted probes of a fixture: the Info title, the page content and the XMP.
struct Probes {
  // Any probe that probes_of cannot find stays null.
  const FixtureObject* info = nullptr;
  const FixtureObject* content = nullptr;
  const FixtureObject* metadata = nullptr;
};

// Info comes through the trailer, Metadata is the first object typed Metadata, and content is the
// first Page's Contents, which must be a single reference; an array leaves it null.
Probes probes_of(const Fixture& fixture) {
  Probes probes;
  probes.info = fixture.referenced(fixture.trailer, "Info");
  probes.metadata = fixture.find([](const FixtureObject& object) {
    return name_of(object.value.dictionary_value("Type")) == "Metadata";
  });
  const auto* page = fixture.find([](const FixtureObject& object) {
    return name_of(object.value.dictionary_value("Type")) == "Page";
  });
  if (page != nullptr) probes.content = fixture.referenced(page->value, "Contents");
  return probes;
}

// Reduces open's variant result to an optional handler, dropping the failure reason.
std::optional<SecurityHandler> opened(const EncryptionParameters& parameters) {
  auto result = SecurityHandler::open(parameters);
  if (auto* handler = std::get_if<SecurityHandler>(&result)) return std::move(*handler);
  return std::nullopt;
}

// Yields nullopt when opening succeeds, so comparing it with an expected failure also fails on an
// unexpected success.
std::optional<OpenFailure> open_failure(const EncryptionParameters& parameters) {
  auto opened = SecurityHandler::open(parameters);
  if (const auto* failure = std::get_if<OpenFailure>(&opened)) return *failure;
  return std::nullopt;
}

// A fixture base name and whether its Metadata stream is stored unencrypted.
struct Variant {
  const char* name;
  bool metadata_in_clear;
};

class EncryptedFixture : public ::testing::TestWithParam<Variant> {};

// P is parsed as a signed 64-bit value and then cast, so a report value of "-3372" is compared as
// 4294963924.
TEST_P(EncryptedFixture, OpensWithEmptyUserPasswordAndDecryptsEveryProbe) {
  const Fixture fixture(GetParam().name);
  const std::string report = read_file(FIXTURES / (std::string(GetParam().name) + ".txt"));
  ASSERT_FALSE(fixture.objects.empty());
  ASSERT_FALSE(report.empty());

  const auto handler = opened(parameters_of(fixture));
  ASSERT_TRUE(handler);
  EXPECT_EQ(to_hex(handler->file_key()), report_value(report, "Encryption key"));
  EXPECT_EQ(handler->permissions(),
            static_cast<std::uint32_t>(std::stoll(report_value(report, "P"))));

  const Probes probes = probes_of(fixture);
  ASSERT_TRUE(probes.info && probes.content && probes.metadata);
  const auto title = string_of(probes.info->value.dictionary_value("Title"));
  ASSERT_TRUE(title);
  // Checks that the stored title really is ciphertext, so the decryption below proves something.
  EXPECT_NE(*title, TITLE);
  EXPECT_EQ(handler->decrypt_string(*title, probes.info->id), TITLE);

  EXPECT_NE(probes.content->stream, CONTENT);
  EXPECT_EQ(
      handler->decrypt_stream(probes.content->stream, probes.content->id, StreamRole::Ordinary),
      CONTENT);

  // The raw XMP starts in the clear only for the clear-metadata variants, yet decrypting with the
  // Metadata role must give the plaintext in every variant.
  EXPECT_EQ(probes.metadata->stream.starts_with(METADATA_START), GetParam().metadata_in_clear);
  const auto metadata =
      handler->decrypt_stream(probes.metadata->stream, probes.metadata->id, StreamRole::Metadata);
  ASSERT_TRUE(metadata);
  EXPECT_TRUE(metadata->starts_with(METADATA_START));
  EXPECT_TRUE(metadata->ends_with("<?xpacket end=\"r\"?>\n"));
}

// Test names take the fixture's base name as their suffix.
INSTANTIATE_TEST_SUITE_P(QpdfOutput, EncryptedFixture,
                         ::testing::Values(Variant{"rc4_40", false}, Variant{"rc4_128", false},
                                           Variant{"rc4_128_v4", false}, Variant{"aes_128", false},
                                           Variant{"aes_128_clear_metadata", true},
                                           Variant{"aes_256_r5", false}, Variant{"aes_256", false},
                                           Variant{"aes_256_clear_metadata", true}),
                         [](const ::testing::TestParamInfo<Variant>& variant) {
                           return std::string(variant.param.name);
                         });

// open is given no password, so files that need a non-empty user password report WrongPassword.
TEST(SecurityHandler, NonEmptyUserPasswordDoesNotOpen) {
  for (const char* name : {"rc4_128_user_password", "aes_256_user_password"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open_failure(parameters_of(Fixture(name))), OpenFailure::WrongPassword);
  }
}

TEST(SecurityHandler, PermissionsOfRevision6ComeFromPermsWhenPIsMissing) {
  auto parameters = parameters_of(Fixture("aes_256"));
  // Captured before P is removed so the value derived from Perms can be compared with it.
  const auto expected = static_cast<std::uint32_t>(*parameters.p);
  parameters.p.reset();
  const auto handler = opened(parameters);
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->permissions(), expected);

  (*parameters.perms)[10] ^= 0x01;  // "adb" no longer decrypts
  // With P absent, the damaged Perms leaves no source of permissions and is reported as
  // MalformedDictionary.
  EXPECT_EQ(open_failure(parameters), OpenFailure::MalformedDictionary);
}

// One single-field change to a fixture's parameters and the failure it must produce.
struct Damage {
  const char* description;
  const char* fixture;
  std::function<void(EncryptionParameters&)> apply;
  OpenFailure expected;
};

TEST(SecurityHandler, DamagedDictionaryIsReportedNotThrown) {
  // Each case covers one rule of open: supported filter, revision range, V and R agreement, key
  // length in whole bytes, required strings and their sizes, a 32-bit P, named crypt filters and a
  // matching key check.
  const std::vector<Damage> cases = {
      {"public-key handler", "aes_256", [](auto& p) { p.filter = "Adobe.PubSec"; },
       OpenFailure::UnsupportedHandler},
      {"no Filter", "rc4_40", [](auto& p) { p.filter.reset(); }, OpenFailure::UnsupportedHandler},
      {"R 7", "aes_256", [](auto& p) { p.r = 7; }, OpenFailure::UnsupportedRevision},
      {"R 1", "rc4_40", [](auto& p) { p.r = 1; }, OpenFailure::UnsupportedRevision},
      {"huge R", "rc4_128", [](auto& p) { p.r = INT64_MAX; }, OpenFailure::UnsupportedRevision},
      {"V 3", "rc4_128", [](auto& p) { p.v = 3; }, OpenFailure::UnsupportedRevision},
      {"no V", "rc4_128", [](auto& p) { p.v.reset(); }, OpenFailure::UnsupportedRevision},
      {"R 6 with V 4", "aes_256", [](auto& p) { p.v = 4; }, OpenFailure::UnsupportedRevision},
      {"oversized Length", "rc4_128", [](auto& p) { p.length = 1 << 20; },
       OpenFailure::MalformedDictionary},
      {"negative Length", "rc4_128", [](auto& p) { p.length = -128; },
       OpenFailure::MalformedDictionary},
      {"Length not whole bytes", "rc4_128", [](auto& p) { p.length = 44; },
       OpenFailure::MalformedDictionary},
      {"no O", "rc4_128", [](auto& p) { p.o.reset(); }, OpenFailure::MalformedDictionary},
      {"no U", "aes_256", [](auto& p) { p.u.reset(); }, OpenFailure::MalformedDictionary},
      {"short U", "rc4_40", [](auto& p) { p.u->resize(20); }, OpenFailure::MalformedDictionary},
      {"U without salts", "aes_256", [](auto& p) { p.u->resize(32); },
       OpenFailure::MalformedDictionary},
      {"no UE", "aes_256", [](auto& p) { p.ue.reset(); }, OpenFailure::MalformedDictionary},
      {"no P", "rc4_128", [](auto& p) { p.p.reset(); }, OpenFailure::MalformedDictionary},
      {"P beyond 32 bits", "aes_128", [](auto& p) { p.p = std::int64_t{1} << 40; },
       OpenFailure::MalformedDictionary},
      {"StmF names no filter", "aes_128", [](auto& p) { p.stm_f = "Missing"; },
       OpenFailure::MalformedDictionary},
      {"unknown CFM", "aes_256", [](auto& p) { p.crypt_filters["StdCF"].cfm = "ROT13"; },
       OpenFailure::UnsupportedCryptFilter},
      {"other document ID", "rc4_128", [](auto& p) { (*p.id_first)[0] ^= 0x01; },
       OpenFailure::WrongPassword},
      {"altered U", "aes_256_r5", [](auto& p) { (*p.u)[0] ^= 0x01; }, OpenFailure::WrongPassword},
      {"altered P", "aes_128", [](auto& p) { *p.p ^= 0x04; }, OpenFailure::WrongPassword},
  };
  // The fixture is read again for every case so that changes never carry over from one case to the
  // next.
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.description);
    auto parameters = parameters_of(Fixture(damage.fixture));
    damage.apply(parameters);
    EXPECT_EQ(open_failure(parameters), damage.expected);
  }
}

// A failed decryption of a malformed AES string must give nullopt rather than throw or return
// garbage.
TEST(SecurityHandler, MalformedCiphertextGivesNoValue) {
  for (const char* name : {"aes_128", "aes_256"}) {
    SCOPED_TRACE(name);
    const Fixture fixture(name);
    const auto handler = opened(parameters_of(fixture));
    ASSERT_TRUE(handler);
    const auto* info = probes_of(fixture).info;
    const std::string title = *string_of(info->value.dictionary_value("Title"));
    // 48 bytes: a 16-byte IV and two 16-byte cipher blocks.
    ASSERT_EQ(title.size(), 48u);  // IV and two blocks

    std::string bad_padding = title;
    // In CBC mode, flipping a byte of one cipher block flips the same byte of the next plaintext
    // block; 48 - 17 = 31 is the last byte of the block before the final one.
    bad_padding[bad_padding.size() - 17] ^= 0x01;  // flips the last padding byte
    EXPECT_EQ(handler->decrypt_string(bad_padding, info->id), std::nullopt);
    // 47 is not a multiple of the 16-byte block size.
    EXPECT_EQ(handler->decrypt_string(title.substr(0, 47), info->id), std::nullopt);
    // Five bytes are shorter than the IV itself.
    EXPECT_EQ(handler->decrypt_string(title.substr(0, 5), info->id), std::nullopt);
    // Empty strings are written either empty or as a lone IV.
    EXPECT_EQ(handler->decrypt_string("", info->id), "");
    // A lone 16-byte IV with no cipher blocks decrypts to the empty string.
    EXPECT_EQ(handler->decrypt_string(title.substr(0, 16), info->id), "");
  }
}

// EFF is set to Identity so that embedded-file streams with no named filter are passed through,
// while an explicit filter name still takes precedence.
TEST(SecurityHandler, StreamCryptFilterChoice) {
  const Fixture fixture("aes_128");
  auto parameters = parameters_of(fixture);
  parameters.eff = "Identity";
  const auto handler = opened(parameters);
  ASSERT_TRUE(handler);
  const auto* content = probes_of(fixture).content;
  const std::string raw(content->stream);

  // A named filter is looked up in the CF table; Identity returns the bytes unchanged and an
  // unknown name gives nullopt.
  EXPECT_EQ(handler->decrypt_stream(raw, content->id, StreamRole::Ordinary, "StdCF"), CONTENT);
  EXPECT_EQ(handler->decrypt_stream(raw, content->id, StreamRole::Ordinary, "Identity"), raw);
  EXPECT_EQ(handler->decrypt_stream(raw, content->id, StreamRole::Ordinary, "Missing"),
            std::nullopt);
  // With no name, the EmbeddedFile role falls back to EFF, here Identity; naming StdCF overrides
  // it.
  EXPECT_EQ(handler->decrypt_stream(raw, content->id, StreamRole::EmbeddedFile), raw);
  EXPECT_EQ(handler->decrypt_stream(raw, content->id, StreamRole::EmbeddedFile, "StdCF"), CONTENT);
}

// Loading: the reader decrypts what the empty user password opens and leaves the rest.

ParsedDocument load_bytes(std::string bytes) {
  // The loader takes shared ownership of the bytes and uses default options.
  return load(std::make_shared<const std::string>(std::move(bytes)), LoadOptions{});
}

// The object as the file stores it, read again from its offset.
PdfObject stored_object(const ParsedDocument& document, PdfObjectId id) {
  // Reads the object again from its file offset for comparison with what the loader kept; std::get
  // throws unless the entry is uncompressed.
  const TableEntry* entry = document.objects.find(id);
  return read_indirect_object(document.input, std::get<Uncompressed>(entry->location).offset, true)
      .object;
}

// Follows trailer Info to its Title and expects both to exist.
std::string title_of(const ParsedDocument& document) {
  const PdfObject* info = document.dereference(*document.trailer.get("Info"));
  return info->dictionary()->get("Title")->string()->bytes;
}

// First stream, in entry order, whose dictionary Type is the given name; null if there is none.
const PdfStream* stream_of_type(const ParsedDocument& document, std::string_view type) {
  for (const TableEntry& entry : document.objects.entries()) {
    const PdfStream* stream = entry.object.stream();
    const PdfObject* value = stream == nullptr ? nullptr : stream->dictionary().get("Type");
    if (value != nullptr && value->is_name(type)) return stream;
  }
  return nullptr;
}

class EncryptedDocument : public ::testing::TestWithParam<std::string> {};

// An opened document drops Encrypt from its trailer but records the encryption details, and the
// encryption dictionary itself, whose strings are not encrypted, must equal its stored form.
TEST_P(EncryptedDocument, LoadsDecryptedWithoutEncrypt) {
  const std::string bytes = read_file(FIXTURES / (GetParam() + ".pdf"));
  const std::string report = read_file(FIXTURES / (GetParam() + ".txt"));
  const ParsedDocument document = load_bytes(bytes);

  EXPECT_FALSE(document.trailer.contains("Encrypt"));
  ASSERT_TRUE(document.encryption);
  const model::EncryptionStatus status = model::encryption_status(document);
  EXPECT_TRUE(status.encrypted);
  EXPECT_FALSE(status.content_unavailable);
  EXPECT_EQ(document.encryption->permissions,
            static_cast<std::uint32_t>(std::stoll(report_value(report, "P"))));
  ASSERT_TRUE(document.encryption->dictionary_id);
  const PdfObjectId dictionary_id = *document.encryption->dictionary_id;
  EXPECT_TRUE(
      document.objects.object(dictionary_id)->dictionary()->get("Filter")->is_name("Standard"));
  EXPECT_EQ(*document.objects.object(dictionary_id), stored_object(document, dictionary_id));

  EXPECT_EQ(title_of(document), TITLE);
  const PdfObject* page = nullptr;
  // Keeps the last Page found; each fixture has one page.
  for (const TableEntry& entry : document.objects.entries()) {
    const PdfDictionary* dictionary = entry.object.dictionary();
    const PdfObject* type = dictionary == nullptr ? nullptr : dictionary->get("Type");
    if (type != nullptr && type->is_name("Page")) page = &entry.object;
  }
  ASSERT_NE(page, nullptr);
  const PdfObject* content = document.dereference(*page->dictionary()->get("Contents"));
  EXPECT_EQ(document.decode(*content->stream(), 1 << 20), CONTENT);
  const PdfStream* metadata = stream_of_type(document, "Metadata");
  ASSERT_NE(metadata, nullptr);
  EXPECT_TRUE(document.decode(*metadata, 1 << 20).starts_with(METADATA_START));

  // A cross-reference stream is never encrypted and keeps its bytes.
  for (const TableEntry& entry : document.objects.entries()) {
    const PdfStream* stream = entry.object.stream();
    const PdfObject* type = stream == nullptr ? nullptr : stream->dictionary().get("Type");
    // Compared with the bytes as stored, which shows the loader left them undecrypted.
    if (type != nullptr && type->is_name("XRef")) {
      EXPECT_EQ(entry.object, stored_object(document, entry.id));
    }
  }
}

TEST(EncryptedDocumentLoad, SummaryTakesPermissionsFromTheEncryptionDictionary) {
  const ParsedDocument document = load_bytes(read_file(FIXTURES / "aes_256.pdf"));
  const auto summary =
      model::PdfDocument::normalize(document, core::SafetyLimits{}, nullptr, false);
  EXPECT_TRUE(summary.encrypted);
  EXPECT_FALSE(summary.encrypted_content_unavailable);
  EXPECT_EQ(summary.encryption_dictionary_object, document.encryption->dictionary_id);
  // P is -3372, read as 64 bits.
  EXPECT_EQ(summary.encryption_permissions, static_cast<std::uint64_t>(std::int64_t{-3372}));
  // Every fixture has a single page.
  EXPECT_EQ(summary.page_count, 1u);
}

// Unlike the handler suite, this list includes aes_256_object_streams, which only the full loader
// reads; the Fixture reader handles classic tables alone.
INSTANTIATE_TEST_SUITE_P(QpdfOutput, EncryptedDocument,
                         ::testing::Values("rc4_40", "rc4_128", "rc4_128_v4", "aes_128",
                                           "aes_128_clear_metadata", "aes_256_r5", "aes_256",
                                           "aes_256_clear_metadata", "aes_256_object_streams"));

// A byte substitution that makes a fixture impossible to open.
struct Unopened {
  const char* fixture;
  const char* replace;  // same length as `with`, so every offset stays right
  const char* with;
};

TEST(EncryptedDocumentLoad, UnopenedDocumentKeepsEncryptAndItsBytes) {
  // An empty replace leaves the file unchanged; the other cases give an unsupported filter,
  // revision, key length and V.
  const std::vector<Unopened> cases = {
      {"rc4_128_user_password", "", ""},
      {"aes_256_user_password", "", ""},
      {"aes_256", "/Filter /Standard", "/Filter /PubSecHd"},
      {"aes_256", "/R 6", "/R 9"},
      {"rc4_128", "/Length 128", "/Length 999"},
      {"aes_128", "/V 4", "/V 3"},
  };
  for (const auto& unopened : cases) {
    SCOPED_TRACE(std::string(unopened.fixture) + " " + unopened.with);
    std::string bytes = read_file(FIXTURES / (std::string(unopened.fixture) + ".pdf"));
    const std::string_view replace(unopened.replace);
    if (!replace.empty()) {
      const std::size_t at = bytes.find(replace);
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at, replace.size(), unopened.with);
    }
    const ParsedDocument document = load_bytes(bytes);
    EXPECT_TRUE(document.trailer.contains("Encrypt"));
    EXPECT_FALSE(document.encryption);
    const model::EncryptionStatus status = model::encryption_status(document);
    EXPECT_TRUE(status.encrypted);
    EXPECT_TRUE(status.content_unavailable);
    // Nothing is decrypted when the handler does not open, so every object must match its stored
    // form.
    for (const TableEntry& entry : document.objects.entries()) {
      EXPECT_EQ(entry.object, stored_object(document, entry.id));
    }
  }
}

TEST(EncryptedDocumentLoad, DamagedCiphertextKeepsStringsAndFailsStreams) {
  // The encryption dictionary and identifier of a real file around objects of our own.
  const std::string source = read_file(FIXTURES / "aes_256.pdf");
  // Relies on the aes_256 fixture writing its encryption dictionary starting with "<< /CF"; it is
  // cut just before "\nendobj".
  const std::size_t dictionary_start = source.find("<< /CF");
  const std::string encrypt =
      source.substr(dictionary_start, source.find("\nendobj", dictionary_start) - dictionary_start);
  const std::size_t id_start = source.find("/ID [");
  // Includes the closing bracket of the ID array.
  const std::string id = source.substr(id_start, source.find(']', id_start) + 1 - id_start);

  corvane::testing::PdfWriter builder("%PDF-1.7\n");
  // Its five-byte string is shorter than an AES IV, and it must come back as stored.
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Short (abcde) >>");
  builder.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Seventeen bytes are one byte past a 16-byte IV and not a whole number of blocks, so decoding
  // this stream throws.
  builder.stream(3, "", std::string(17, 'x'));
  // A Crypt filter naming Identity makes this stream plaintext despite the document being
  // encrypted.
  builder.stream(4, " /Filter [/Crypt] /DecodeParms [<< /Name /Identity >>]", "in the clear");
  builder.object(5, encrypt);
  const ParsedDocument document =
      corvane::testing::load_text(builder.finish("/Root 1 0 R /Encrypt 5 0 R " + id));

  ASSERT_TRUE(document.encryption);
  EXPECT_EQ(document.objects.object({1, 0})->dictionary()->get("Short")->string()->bytes, "abcde");
  const PdfStream* truncated = document.objects.object({3, 0})->stream();
  EXPECT_THROW(document.decode(*truncated, 1 << 20), Error);
  EXPECT_EQ(document.decode(*document.objects.object({4, 0})->stream(), 1 << 20), "in the clear");
}

}  // namespace
}  // namespace corvane::pdf
