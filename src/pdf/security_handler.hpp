#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/object_id.hpp"

namespace corvane::pdf {

// One entry of the encryption dictionary's CF dictionary, as written.
struct CryptFilterParameters {
  std::optional<std::string> cfm;  // the method name: None, V2, AESV2 or AESV3
  std::optional<std::int64_t> length;
};

// The values of the encryption dictionary and of the trailer that the standard security
// handler reads. The loader fills what the file has and leaves the rest absent; entries of
// the wrong type count as absent.
struct EncryptionParameters {
  std::optional<std::string> filter;
  std::optional<std::int64_t> v;
  std::optional<std::int64_t> r;
  std::optional<std::int64_t> length;
  std::optional<std::int64_t> p;
  std::optional<std::string> o;
  std::optional<std::string> u;
  std::optional<std::string> oe;
  std::optional<std::string> ue;
  std::optional<std::string> perms;
  std::optional<bool> encrypt_metadata;
  std::map<std::string, CryptFilterParameters, std::less<>> crypt_filters;  // CF, by name
  std::optional<std::string> stm_f;
  std::optional<std::string> str_f;
  std::optional<std::string> eff;
  std::optional<std::string> id_first;  // first element of the trailer ID
};

// Why the empty user password did not open a document.
enum class OpenFailure : std::uint8_t {
  UnsupportedHandler,      // not the Standard handler, e.g. a public-key handler
  UnsupportedRevision,     // a V/R combination outside revisions 2 to 6
  UnsupportedCryptFilter,  // a default crypt filter with a method we do not know
  MalformedDictionary,     // missing or ill-sized O/U/UE/P, absurd Length, unknown filter name
  CryptoUnavailable,       // the crypto library lacks an algorithm, e.g. RC4
  WrongPassword,           // the user password is not empty
};

// How a stream is encrypted depends on what it is: the document may leave its metadata
// in the clear and may give embedded files their own crypt filter.
enum class StreamRole : std::uint8_t { Ordinary, Metadata, EmbeddedFile };

enum class CryptMethod : std::uint8_t { Identity, Rc4, Aes128, Aes256 };

struct CryptoLibrary;

// The standard security handler opened with the empty user password: it holds the file
// key and decrypts the strings and streams of the document's objects. Decryption failures
// (bad padding, truncated ciphertext, an unknown crypt filter) come back as no value, so
// the caller decides whether the object keeps its bytes or becomes unreadable.
class SecurityHandler {
 public:
  static std::variant<SecurityHandler, OpenFailure> open(const EncryptionParameters& parameters);

  SecurityHandler(SecurityHandler&&) noexcept;
  SecurityHandler& operator=(SecurityHandler&&) noexcept;
  ~SecurityHandler();

  // The permission bits of P (or, for revisions 5 and 6 without P, of a verified Perms).
  std::uint32_t permissions() const { return permissions_; }
  const std::string& file_key() const { return file_key_; }

  std::optional<std::string> decrypt_string(std::string_view data, core::PdfObjectId id) const;

  // `own_crypt_filter` is the name of the stream's own Crypt filter when its filter list
  // starts with one ("Identity" when that filter names none); it overrides the defaults.
  std::optional<std::string> decrypt_stream(
      std::string_view data, core::PdfObjectId id, StreamRole role,
      std::optional<std::string_view> own_crypt_filter = std::nullopt) const;

 private:
  SecurityHandler(std::unique_ptr<CryptoLibrary> crypto, std::string file_key,
                  std::uint32_t permissions);
  std::optional<std::string> decrypt(std::string_view data, core::PdfObjectId id,
                                     CryptMethod method) const;

  std::unique_ptr<CryptoLibrary> crypto_;
  std::string file_key_;
  std::uint32_t permissions_ = 0;
  bool encrypt_metadata_ = true;
  CryptMethod string_method_ = CryptMethod::Identity;
  CryptMethod stream_method_ = CryptMethod::Identity;
  CryptMethod embedded_file_method_ = CryptMethod::Identity;
  // The CF entries by name; no value for an entry whose method is unknown.
  std::map<std::string, std::optional<CryptMethod>, std::less<>> named_filters_;
};

}  // namespace corvane::pdf
