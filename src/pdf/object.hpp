#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/object_id.hpp"

namespace corvane::pdf {

using core::PdfObjectId;

struct PdfObject;
struct DictionaryEntry;

struct PdfNull {
  friend bool operator==(const PdfNull&, const PdfNull&) = default;
};

// Name bytes with "#xx" escapes decoded, without the slash.
struct PdfName {
  std::string bytes;
  friend bool operator==(const PdfName&, const PdfName&) = default;
};

// Decoded string bytes; `hex` remembers whether the file wrote "<...>" or "(...)".
struct PdfString {
  std::string bytes;
  bool hex = false;
  friend bool operator==(const PdfString&, const PdfString&) = default;
};

using PdfArray = std::vector<PdfObject>;

// Keys in stored order. A repeated key keeps its first position and takes its last
// value, so lookups see what a reader would while the order stays as written.
class PdfDictionary {
 public:
  PdfDictionary() = default;
  // Takes entries in file order and merges repeated keys as described above.
  static PdfDictionary from_entries(std::vector<DictionaryEntry> entries);

  const PdfObject* get(std::string_view key) const;
  PdfObject* get(std::string_view key);
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  // Replaces the value of an existing key in place, or appends the key.
  void set(std::string key, PdfObject value);
  // Removes the key; false when it was not there.
  bool erase(std::string_view key);

  const std::vector<DictionaryEntry>& entries() const { return entries_; }
  // Values may change in place (decryption does); keys may not, the index depends on them.
  PdfObject& value_at(std::size_t index);
  std::size_t size() const;
  bool empty() const;

  friend bool operator==(const PdfDictionary& a, const PdfDictionary& b);

 private:
  std::ptrdiff_t find(std::string_view key) const;
  void rebuild_index();

  std::vector<DictionaryEntry> entries_;
  // Entry positions sorted by key, only for dictionaries too large for a linear scan.
  // Shared between copies and replaced, never changed, when a key is added; behind a
  // pointer it keeps the dictionary, and with it every PdfObject, small.
  std::shared_ptr<const std::vector<std::uint32_t>> index_;
};

// What decryption did to a stream's data: nothing (an unencrypted document, or one that
// stayed encrypted), replaced it with the plain data (any Crypt filter of the stream is
// then applied already), or failed, which makes the stream undecodable.
enum class StreamCryptState : std::uint8_t { AsStored, Decrypted, Undecryptable };

// A stream: its dictionary and the raw (still encoded) data. The data is a view into
// the loaded input, or into a buffer the stream owns once its data has been replaced
// (decryption); copies of a stream share that buffer. The parts live behind one pointer
// so that a stream does not widen every PdfObject.
class PdfStream {
 public:
  PdfStream(PdfDictionary dictionary, std::string_view raw_data, std::size_t data_offset);
  PdfStream(const PdfStream& other);
  PdfStream(PdfStream&&) noexcept;
  PdfStream& operator=(const PdfStream& other);
  PdfStream& operator=(PdfStream&&) noexcept;
  ~PdfStream();

  const PdfDictionary& dictionary() const;
  PdfDictionary& dictionary();
  std::string_view raw_data() const;
  // Where the data starts in the input the document was loaded from.
  std::size_t data_offset() const;
  void replace_raw_data(std::string bytes);
  StreamCryptState crypt_state() const;
  void set_crypt_state(StreamCryptState state);

  friend bool operator==(const PdfStream& a, const PdfStream& b);

 private:
  struct Body;
  std::unique_ptr<Body> body_;
};

enum class ObjectKind : std::uint8_t {
  Null,
  Boolean,
  Integer,
  Real,
  Name,
  String,
  Array,
  Dictionary,
  Stream,
  Reference
};

// One PDF value. Reals are 32-bit floats, as the value-limit checks read them.
struct PdfObject {
  using Value = std::variant<PdfNull, bool, std::int64_t, float, PdfName, PdfString, PdfArray,
                             PdfDictionary, PdfStream, PdfObjectId>;
  Value value;

  PdfObject() = default;
  template <class T>
  requires std::is_constructible_v<Value, T&&> PdfObject(T&& v)
      : value(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)

  ObjectKind kind() const { return static_cast<ObjectKind>(value.index()); }
  bool is_null() const { return std::holds_alternative<PdfNull>(value); }
  const bool* boolean() const { return std::get_if<bool>(&value); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value); }
  const float* real() const { return std::get_if<float>(&value); }
  const PdfName* name() const { return std::get_if<PdfName>(&value); }
  const PdfString* string() const { return std::get_if<PdfString>(&value); }
  const PdfArray* array() const { return std::get_if<PdfArray>(&value); }
  const PdfDictionary* dictionary() const { return std::get_if<PdfDictionary>(&value); }
  const PdfStream* stream() const { return std::get_if<PdfStream>(&value); }
  const PdfObjectId* reference() const { return std::get_if<PdfObjectId>(&value); }
  // True for a Name whose bytes are exactly `text`.
  bool is_name(std::string_view text) const;

  friend bool operator==(const PdfObject&, const PdfObject&) = default;
};

struct DictionaryEntry {
  std::string key;
  PdfObject value;
  friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

// Defined here, where DictionaryEntry is complete.
inline std::size_t PdfDictionary::size() const { return entries_.size(); }
inline bool PdfDictionary::empty() const { return entries_.empty(); }

}  // namespace corvane::pdf
