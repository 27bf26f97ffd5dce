// Loads arbitrary bytes in both modes, then decodes every stream and parses decoded
// data as content, all under small bounds. The bytes are also loaded once more behind an
// encryption trailer that the empty user password opens, so that decryption meets
// whatever objects they hold.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/content.hpp"
#include "pdf/document.hpp"
#include "pdf/error.hpp"

namespace {

constexpr std::uint64_t DECODE_LIMIT = 1 << 20;

// Encryption dictionaries written by qpdf (RC4 40-bit, AES-128, AES-256 revision 6) with
// the identifiers they were made for. Appended as the last object and trailer, with a
// startxref that points nowhere, they send the lenient loader to its scan of the whole
// file, which takes the last trailer as the document's own.
constexpr std::string_view ENCRYPTION_TRAILERS[] = {
    "\n9999 0 obj\n<< /Filter /Standard /Length 40 "
    "/O <c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab> /P -8 /R 2 "
    "/U <0271905ec66cda4f5c9499283a7459006e63879bda9b44761dbbcd77162e79a2> /V 1 >>\nendobj\n"
    "trailer\n<< /Root 1 0 R /Encrypt 9999 0 R "
    "/ID [<0123456789abcdef0123456789abcdef><42378c7b64aeb1c9072b61de42359165>] >>\n"
    "startxref\n0\n%%EOF\n",
    "\n9999 0 obj\n<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> "
    "/Filter /Standard /Length 128 "
    "/O <566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 /R 4 "
    "/StmF /StdCF /StrF /StdCF "
    "/U <2c1687a9517cff099bec62b8a7eddb760122456a91bae5134273a6db134c87c4> /V 4 >>\nendobj\n"
    "trailer\n<< /Root 1 0 R /Encrypt 9999 0 R "
    "/ID [<0123456789abcdef0123456789abcdef><a1cd3cdbe1698dc35ee0eb044d1e55aa>] >>\n"
    "startxref\n0\n%%EOF\n",
    "\n9999 0 obj\n<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> "
    "/Filter /Standard /Length 256 "
    "/O <e08d02272f12bac3815dbe80996bc982206cf9adfa31811a8df62cc68bb1cc84"
    "82be8429c40277491898952a6f0df871> "
    "/OE <ab1cf12e5443994728411a492406a689b7f0d5c690bb8971136920581fb1771f> /P -3372 "
    "/Perms <55d0d627afcae1a41f37b95ce636acbc> /R 6 /StmF /StdCF /StrF /StdCF "
    "/U <49b13ce026e400cd15c14b7f9e18a0f011ae434835c326fe59535aacb5766b35"
    "5cb833bb7f4700909b706e38710214e9> "
    "/UE <f92bdbd7336958701967744b13665872e0c3281f242a3fb1446afb0ab086b047> /V 5 >>\nendobj\n"
    "trailer\n<< /Root 1 0 R /Encrypt 9999 0 R "
    "/ID [<0123456789abcdef0123456789abcdef><c6e8b6587ab5d3feaa89dea4ec0bbc8b>] >>\n"
    "startxref\n0\n%%EOF\n",
};

void exercise(const corvane::pdf::ParsedDocument& document) {
  for (const auto& entry : document.objects.entries()) {
    const auto* stream = entry.object.stream();
    if (stream == nullptr) continue;
    try {
      const std::string decoded = document.decode(*stream, DECODE_LIMIT);
      corvane::pdf::parse_content(decoded);
    } catch (const corvane::pdf::Error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  // Half the inputs load without an object limit, so that nothing but the code's own
  // bounds keeps the cross-reference data in check.
  const std::uint64_t object_limit = size % 2 == 0 ? 20000 : UINT64_MAX;
  for (const bool strict : {true, false}) {
    try {
      exercise(corvane::pdf::load(input, corvane::pdf::LoadOptions{DECODE_LIMIT, strict, object_limit}));
    } catch (const corvane::pdf::Error&) {
    }
  }
  const std::string_view trailer = ENCRYPTION_TRAILERS[size % std::size(ENCRYPTION_TRAILERS)];
  const auto encrypted = std::make_shared<const std::string>(*input + std::string(trailer));
  try {
    exercise(corvane::pdf::load(encrypted, corvane::pdf::LoadOptions{DECODE_LIMIT, false}));
  } catch (const corvane::pdf::Error&) {
  }
  return 0;
}
