#include "pdf/security_handler.hpp"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace corvane::pdf {
namespace {

struct LibraryContextFree {
  void operator()(OSSL_LIB_CTX* context) const { OSSL_LIB_CTX_free(context); }
};
struct ProviderUnload {
  void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct DigestFree {
  void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using Cipher = std::unique_ptr<EVP_CIPHER, CipherFree>;
using Digest = std::unique_ptr<EVP_MD, DigestFree>;

}  // namespace

// A library context of our own, so that loading the legacy provider for RC4 changes
// nothing for the rest of the process, with the algorithms fetched once per document.
// Members are released in reverse order: algorithms, then providers, then the context.
struct CryptoLibrary {
  std::unique_ptr<OSSL_LIB_CTX, LibraryContextFree> context;
  std::unique_ptr<OSSL_PROVIDER, ProviderUnload> default_provider;
  std::unique_ptr<OSSL_PROVIDER, ProviderUnload> legacy_provider;
  Digest md5;
  Digest sha256;
  Digest sha384;
  Digest sha512;
  Cipher aes128_cbc;
  Cipher aes256_cbc;
  Cipher aes256_ecb;
  Cipher rc4;  // none when the legacy provider is not installed
};

namespace {

// Pads every password to 32 bytes; the empty user password is this string itself.
constexpr std::string_view PASSWORD_PADDING{
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
    32};
constexpr std::size_t AES_BLOCK = 16;
// EVP counts in int; larger inputs go through in pieces of this size.
constexpr std::size_t CIPHER_CHUNK = std::size_t{1} << 30;

std::unique_ptr<CryptoLibrary> load_crypto_library() {
  auto library = std::make_unique<CryptoLibrary>();
  library->context.reset(OSSL_LIB_CTX_new());
  if (!library->context) return nullptr;
  OSSL_LIB_CTX* context = library->context.get();
  library->default_provider.reset(OSSL_PROVIDER_load(context, "default"));
  if (!library->default_provider) return nullptr;
  library->legacy_provider.reset(OSSL_PROVIDER_load(context, "legacy"));
  library->md5.reset(EVP_MD_fetch(context, "MD5", nullptr));
  library->sha256.reset(EVP_MD_fetch(context, "SHA2-256", nullptr));
  library->sha384.reset(EVP_MD_fetch(context, "SHA2-384", nullptr));
  library->sha512.reset(EVP_MD_fetch(context, "SHA2-512", nullptr));
  library->aes128_cbc.reset(EVP_CIPHER_fetch(context, "AES-128-CBC", nullptr));
  library->aes256_cbc.reset(EVP_CIPHER_fetch(context, "AES-256-CBC", nullptr));
  library->aes256_ecb.reset(EVP_CIPHER_fetch(context, "AES-256-ECB", nullptr));
  if (library->legacy_provider) library->rc4.reset(EVP_CIPHER_fetch(context, "RC4", nullptr));
  if (!library->md5 || !library->sha256 || !library->sha384 || !library->sha512 ||
      !library->aes128_cbc || !library->aes256_cbc || !library->aes256_ecb) {
    return nullptr;
  }
  return library;
}

std::optional<std::string> digest(const EVP_MD* algorithm,
                                  std::initializer_list<std::string_view> parts) {
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex2(context.get(), algorithm, nullptr) != 1) return std::nullopt;
  for (const std::string_view part : parts) {
    if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) return std::nullopt;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), value.data(), &size) != 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(value.data()), size);
}

enum class Direction : int { Decrypt = 0, Encrypt = 1 };

// One pass of `algorithm` over `input`. A key of the wrong size, bad padding or an
// input that does not fill whole blocks gives no value.
std::optional<std::string> run_cipher(const EVP_CIPHER* algorithm, std::string_view key,
                                      std::string_view iv, std::string_view input,
                                      Direction direction, bool padding) {
  if (algorithm == nullptr || key.size() > INT_MAX) return std::nullopt;
  const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  const int enc = static_cast<int>(direction);
  if (!context ||
      EVP_CipherInit_ex2(context.get(), algorithm, nullptr, nullptr, enc, nullptr) != 1) {
    return std::nullopt;
  }
  const int key_size = static_cast<int>(key.size());
  if (EVP_CIPHER_CTX_get_key_length(context.get()) != key_size &&
      EVP_CIPHER_CTX_set_key_length(context.get(), key_size) != 1) {
    return std::nullopt;
  }
  if (iv.size() != static_cast<std::size_t>(EVP_CIPHER_CTX_get_iv_length(context.get()))) {
    return std::nullopt;
  }
  if (EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0) != 1 ||
      EVP_CipherInit_ex2(context.get(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()),
                         iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()),
                         enc, nullptr) != 1) {
    return std::nullopt;
  }
  std::string output(input.size() + AES_BLOCK, '\0');
  std::size_t written = 0;
  for (std::size_t offset = 0; offset < input.size(); offset += CIPHER_CHUNK) {
    const std::string_view piece = input.substr(offset, CIPHER_CHUNK);
    int produced = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data() + written),
                         &produced, reinterpret_cast<const unsigned char*>(piece.data()),
                         static_cast<int>(piece.size())) != 1) {
      return std::nullopt;
    }
    written += static_cast<std::size_t>(produced);
  }
  int produced = 0;
  if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(output.data() + written),
                         &produced) != 1) {
    return std::nullopt;
  }
  output.resize(written + static_cast<std::size_t>(produced));
  return output;
}

std::optional<std::string> rc4(const CryptoLibrary& crypto, std::string_view key,
                               std::string_view data) {
  return run_cipher(crypto.rc4.get(), key, {}, data, Direction::Decrypt, false);
}

// AES in CBC mode with the IV in the first block and PKCS#7 padding. An empty input stays
// empty, and so does a lone IV: writers emit both for empty strings.
std::optional<std::string> aes_cbc_decrypt(const EVP_CIPHER* algorithm, std::string_view key,
                                           std::string_view data) {
  if (data.empty() || data.size() == AES_BLOCK) return std::string();
  if (data.size() < AES_BLOCK || data.size() % AES_BLOCK != 0) return std::nullopt;
  return run_cipher(algorithm, key, data.substr(0, AES_BLOCK), data.substr(AES_BLOCK),
                    Direction::Decrypt, true);
}

std::string little_endian(std::uint64_t value, std::size_t bytes) {
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::optional<CryptMethod> method_from_cfm(const std::optional<std::string>& cfm) {
  if (!cfm || *cfm == "None") return CryptMethod::Identity;
  if (*cfm == "V2") return CryptMethod::Rc4;
  if (*cfm == "AESV2") return CryptMethod::Aes128;
  if (*cfm == "AESV3") return CryptMethod::Aes256;
  return std::nullopt;
}

// Revisions 2 to 4 derive the file key and check U with RC4 and MD5; revisions 5 and 6
// with SHA-2 and AES-256.
struct Revision {
  std::int64_t v = 0;
  std::int64_t r = 0;
  bool uses_sha2() const { return r >= 5; }
};

std::optional<Revision> supported_revision(const EncryptionParameters& parameters) {
  if (!parameters.v || !parameters.r) return std::nullopt;
  const Revision revision{*parameters.v, *parameters.r};
  if (revision.r >= 2 && revision.r <= 4 &&
      (revision.v == 1 || revision.v == 2 || revision.v == 4)) {
    return revision;
  }
  if ((revision.r == 5 || revision.r == 6) && revision.v == 5) return revision;
  return std::nullopt;
}

// A crypt filter's Length is in bytes as producers write it (16 for AES-128), though
// older documents give bits; no key is as short as 32 bits, so small values are bytes.
std::int64_t crypt_filter_length_bits(std::int64_t length) {
  return length > 0 && length <= 32 ? length * 8 : length;
}

// The length of the file key in bytes for revisions 2 to 4; none for an absurd Length.
std::optional<std::size_t> rc4_md5_key_length(const EncryptionParameters& parameters,
                                              const Revision& revision) {
  if (revision.v == 1 || revision.r == 2) return 5;
  std::int64_t bits = 40;
  if (parameters.length) {
    bits = *parameters.length;
  } else if (revision.v == 4) {
    bits = 128;
    for (const auto& name : {parameters.stm_f, parameters.str_f}) {
      if (!name) continue;
      const auto found = parameters.crypt_filters.find(*name);
      if (found != parameters.crypt_filters.end() && found->second.length) {
        bits = crypt_filter_length_bits(*found->second.length);
        break;
      }
    }
  }
  if (bits < 40 || bits > 128 || bits % 8 != 0) return std::nullopt;
  return static_cast<std::size_t>(bits / 8);
}

// Opens revisions 2 to 4 with the empty user password: the key from the padding, O, P and
// the document identifier, checked against U.
std::optional<std::string> rc4_md5_file_key(const CryptoLibrary& crypto,
                                            const EncryptionParameters& parameters,
                                            const Revision& revision, std::size_t key_length,
                                            std::uint32_t permissions, bool encrypt_metadata) {
  const std::string_view owner = std::string_view(*parameters.o).substr(0, 32);
  const std::string_view user = std::string_view(*parameters.u).substr(0, 32);
  const std::string_view id_first =
      parameters.id_first ? std::string_view(*parameters.id_first) : std::string_view();
  const std::string_view metadata_marker =
      revision.r >= 4 && !encrypt_metadata ? std::string_view("\xFF\xFF\xFF\xFF") : "";
  auto hash = digest(crypto.md5.get(), {PASSWORD_PADDING, owner, little_endian(permissions, 4),
                                        id_first, metadata_marker});
  if (!hash) return std::nullopt;
  if (revision.r >= 3) {
    for (int round = 0; round < 50 && hash; ++round) {
      hash = digest(crypto.md5.get(), {std::string_view(*hash).substr(0, key_length)});
    }
    if (!hash) return std::nullopt;
  }
  std::string key = hash->substr(0, key_length);

  std::optional<std::string> check;
  if (revision.r == 2) {
    check = rc4(crypto, key, PASSWORD_PADDING);
    if (!check || *check != user) return std::nullopt;
    return key;
  }
  check = digest(crypto.md5.get(), {PASSWORD_PADDING, id_first});
  for (unsigned round = 0; round < 20 && check; ++round) {
    std::string round_key = key;
    for (char& byte : round_key) byte = static_cast<char>(static_cast<unsigned char>(byte) ^ round);
    check = rc4(crypto, round_key, *check);
  }
  if (!check || check->substr(0, 16) != user.substr(0, 16)) return std::nullopt;
  return key;
}

// The revision 6 hash of the empty password with `salt`: SHA-256 then at least 64 rounds
// of AES-128 and a SHA-2 chosen by the data. The last byte of a round ends the loop by
// round 288 at the latest.
std::optional<std::string> revision6_hash(const CryptoLibrary& crypto, std::string_view salt) {
  auto key = digest(crypto.sha256.get(), {salt});
  for (std::size_t round = 1; key; ++round) {
    std::string repeated;
    repeated.reserve(64 * key->size());
    for (int copy = 0; copy < 64; ++copy) repeated += *key;
    const std::string_view k(*key);
    const auto encrypted = run_cipher(crypto.aes128_cbc.get(), k.substr(0, 16), k.substr(16, 16),
                                      repeated, Direction::Encrypt, false);
    if (!encrypted) return std::nullopt;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 16; ++i) sum += static_cast<unsigned char>((*encrypted)[i]);
    const EVP_MD* next = sum % 3 == 0 ? crypto.sha256.get()
                         : sum % 3 == 1 ? crypto.sha384.get()
                                        : crypto.sha512.get();
    key = digest(next, {*encrypted});
    if (!key) return std::nullopt;
    const auto last = static_cast<unsigned char>(encrypted->back());
    if (round >= 64 && last <= round - 32) return key->substr(0, 32);
  }
  return std::nullopt;
}

// Opens revisions 5 and 6 with the empty user password: U holds the hash, a validation
// salt and a key salt; the key salt's hash unwraps UE into the file key.
std::optional<std::string> aes256_file_key(const CryptoLibrary& crypto,
                                           const EncryptionParameters& parameters,
                                           const Revision& revision) {
  const std::string_view user(*parameters.u);
  const auto hash = [&](std::string_view salt) {
    return revision.r == 5 ? digest(crypto.sha256.get(), {salt}) : revision6_hash(crypto, salt);
  };
  const auto check = hash(user.substr(32, 8));
  if (!check || *check != user.substr(0, 32)) return std::nullopt;
  const auto intermediate = hash(user.substr(40, 8));
  if (!intermediate) return std::nullopt;
  const std::string zero_iv(AES_BLOCK, '\0');
  return run_cipher(crypto.aes256_cbc.get(), *intermediate, zero_iv,
                    std::string_view(*parameters.ue).substr(0, 32), Direction::Decrypt, false);
}

// Perms, decrypted with the file key, repeats P in its first four bytes and carries "adb"
// at bytes 9 to 11 when it is genuine.
std::optional<std::uint32_t> permissions_from_perms(const CryptoLibrary& crypto,
                                                    std::string_view file_key,
                                                    std::string_view perms) {
  if (perms.size() < AES_BLOCK) return std::nullopt;
  const auto plain = run_cipher(crypto.aes256_ecb.get(), file_key, {}, perms.substr(0, AES_BLOCK),
                                Direction::Decrypt, false);
  if (!plain || plain->substr(9, 3) != "adb") return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>((*plain)[i])) << (8 * i);
  }
  return value;
}

}  // namespace

SecurityHandler::SecurityHandler(std::unique_ptr<CryptoLibrary> crypto, std::string file_key,
                                 std::uint32_t permissions)
    : crypto_(std::move(crypto)), file_key_(std::move(file_key)), permissions_(permissions) {}
SecurityHandler::SecurityHandler(SecurityHandler&&) noexcept = default;
SecurityHandler& SecurityHandler::operator=(SecurityHandler&&) noexcept = default;
SecurityHandler::~SecurityHandler() = default;

std::variant<SecurityHandler, OpenFailure> SecurityHandler::open(
    const EncryptionParameters& parameters) {
  if (parameters.filter != "Standard") return OpenFailure::UnsupportedHandler;
  const auto revision = supported_revision(parameters);
  if (!revision) return OpenFailure::UnsupportedRevision;

  // Crypt filters exist from V 4; before that RC4 covers strings and streams alike.
  std::map<std::string, std::optional<CryptMethod>, std::less<>> named_filters;
  CryptMethod string_method = CryptMethod::Rc4;
  CryptMethod stream_method = CryptMethod::Rc4;
  CryptMethod embedded_file_method = CryptMethod::Rc4;
  if (revision->v >= 4) {
    for (const auto& [name, filter] : parameters.crypt_filters) {
      named_filters.emplace(name, method_from_cfm(filter.cfm));
    }
    std::optional<OpenFailure> failure;
    const auto resolve = [&](const std::optional<std::string>& name) {
      if (!name || *name == "Identity") return CryptMethod::Identity;
      const auto found = named_filters.find(*name);
      if (found == named_filters.end()) {
        failure = OpenFailure::MalformedDictionary;
      } else if (!found->second) {
        failure = OpenFailure::UnsupportedCryptFilter;
      } else {
        return *found->second;
      }
      return CryptMethod::Identity;
    };
    string_method = resolve(parameters.str_f);
    stream_method = resolve(parameters.stm_f);
    embedded_file_method = parameters.eff ? resolve(parameters.eff) : stream_method;
    if (failure) return *failure;
  }

  const std::size_t owner_user_size = revision->uses_sha2() ? 48 : 32;
  if (!parameters.o || parameters.o->size() < owner_user_size || !parameters.u ||
      parameters.u->size() < owner_user_size) {
    return OpenFailure::MalformedDictionary;
  }
  // Revisions 5 and 6 unwrap the key from UE; the older ones hash P into it.
  if (revision->uses_sha2() && (!parameters.ue || parameters.ue->size() < 32)) {
    return OpenFailure::MalformedDictionary;
  }
  if (!revision->uses_sha2() && !parameters.p) return OpenFailure::MalformedDictionary;
  if (parameters.p && (*parameters.p < INT32_MIN || *parameters.p > UINT32_MAX)) {
    return OpenFailure::MalformedDictionary;
  }

  auto crypto = load_crypto_library();
  const bool needs_rc4 = !revision->uses_sha2() || string_method == CryptMethod::Rc4 ||
                         stream_method == CryptMethod::Rc4 ||
                         embedded_file_method == CryptMethod::Rc4;
  if (!crypto || (needs_rc4 && !crypto->rc4)) return OpenFailure::CryptoUnavailable;

  // EncryptMetadata takes effect from revision 4, where it also enters the key.
  const bool encrypt_metadata = revision->r < 4 || parameters.encrypt_metadata.value_or(true);
  std::optional<std::string> file_key;
  std::optional<std::uint32_t> permissions;
  if (parameters.p) permissions = static_cast<std::uint32_t>(*parameters.p);
  if (revision->uses_sha2()) {
    file_key = aes256_file_key(*crypto, parameters, *revision);
    if (!file_key) return OpenFailure::WrongPassword;
    if (!permissions && parameters.perms) {
      permissions = permissions_from_perms(*crypto, *file_key, *parameters.perms);
    }
    if (!permissions) return OpenFailure::MalformedDictionary;
  } else {
    const auto key_length = rc4_md5_key_length(parameters, *revision);
    if (!key_length) return OpenFailure::MalformedDictionary;
    file_key = rc4_md5_file_key(*crypto, parameters, *revision, *key_length, *permissions,
                                encrypt_metadata);
    if (!file_key) return OpenFailure::WrongPassword;
  }

  SecurityHandler handler(std::move(crypto), std::move(*file_key), *permissions);
  handler.encrypt_metadata_ = encrypt_metadata;
  handler.string_method_ = string_method;
  handler.stream_method_ = stream_method;
  handler.embedded_file_method_ = embedded_file_method;
  handler.named_filters_ = std::move(named_filters);
  return handler;
}

std::optional<std::string> SecurityHandler::decrypt_string(std::string_view data,
                                                           core::PdfObjectId id) const {
  return decrypt(data, id, string_method_);
}

std::optional<std::string> SecurityHandler::decrypt_stream(
    std::string_view data, core::PdfObjectId id, StreamRole role,
    std::optional<std::string_view> own_crypt_filter) const {
  if (own_crypt_filter) {
    if (*own_crypt_filter == "Identity") return std::string(data);
    const auto found = named_filters_.find(*own_crypt_filter);
    if (found == named_filters_.end() || !found->second) return std::nullopt;
    return decrypt(data, id, *found->second);
  }
  if (role == StreamRole::Metadata && !encrypt_metadata_) return std::string(data);
  return decrypt(data, id, role == StreamRole::EmbeddedFile ? embedded_file_method_
                                                            : stream_method_);
}

std::optional<std::string> SecurityHandler::decrypt(std::string_view data, core::PdfObjectId id,
                                                    CryptMethod method) const {
  if (method == CryptMethod::Identity) return std::string(data);
  if (method == CryptMethod::Aes256) {
    return aes_cbc_decrypt(crypto_->aes256_cbc.get(), file_key_, data);
  }
  // RC4 and AES-128 use a key of their own per object: the file key, the low three bytes
  // of the object number and two of the generation, and a salt for AES.
  const bool aes = method == CryptMethod::Aes128;
  const auto hash = digest(crypto_->md5.get(),
                           {file_key_, little_endian(id.number, 3),
                            little_endian(id.generation, 2), aes ? "sAlT" : ""});
  if (!hash) return std::nullopt;
  const std::string_view key =
      std::string_view(*hash).substr(0, std::min<std::size_t>(file_key_.size() + 5, 16));
  if (aes) return aes_cbc_decrypt(crypto_->aes128_cbc.get(), key, data);
  return rc4(*crypto_, key, data);
}

}  // namespace corvane::pdf
