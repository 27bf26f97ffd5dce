#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/object_id.hpp"

namespace corvane::pdf {

using core::PdfObjectId;

class PdfObject;
class PdfArray;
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

// Keys in stored order. A repeated key keeps its first position and takes its last
// value, so lookups see what a reader would while the order stays as written.
//
// A dictionary that a PdfObject holds is made in one allocation with its entries, as
// many as it was made with: a file holds dictionaries by the million, most of a few
// keys, and each then costs one allocation and 8 bytes beside its entries. One that gains
// a key past them, grows too large for a linear scan or stands on its own keeps its
// entries in a vector behind one pointer instead (`Spill`). Moving one out of a
// PdfObject moves its entries into such a vector, so moves may allocate.
class PdfDictionary {
 public:
  PdfDictionary() noexcept : spill_(nullptr) {}
  // Takes entries in file order and merges repeated keys as described above.
  static PdfDictionary from_entries(std::vector<DictionaryEntry> entries);
  PdfDictionary(const PdfDictionary& other);
  PdfDictionary(PdfDictionary&& other);
  PdfDictionary& operator=(const PdfDictionary& other);
  PdfDictionary& operator=(PdfDictionary&& other);
  ~PdfDictionary();

  const PdfObject* get(std::string_view key) const;
  PdfObject* get(std::string_view key);
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  // Replaces the value of an existing key in place, or appends the key.
  void set(std::string_view key, PdfObject value);
  // Removes the key; false when it was not there.
  bool erase(std::string_view key);

  std::span<const DictionaryEntry> entries() const;
  // Values may change in place (decryption does); keys may not, the index depends on them.
  PdfObject& value_at(std::size_t index);
  // Takes `entries`, in which no key repeats, and gives back the ones it held: a reader
  // that fills one dictionary again and again reuses their storage.
  void swap_entries(std::vector<DictionaryEntry>& entries);
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Room for entries without allocating again.
  std::size_t capacity() const;

  friend bool operator==(const PdfDictionary& a, const PdfDictionary& b);

 private:
  friend class PdfObject;
  struct Spill;
  // A PdfObject's dictionary, made with `from`'s entries in place when they are few enough
  // to be looked up without an index; `deallocate` releases it.
  static PdfDictionary* allocate(PdfDictionary&& from);
  // The same with `entries`, in which no key repeats, moved in place.
  static PdfDictionary* allocate_moving(std::span<DictionaryEntry> entries);
  static PdfDictionary* allocate_copy(const PdfDictionary& from);
  static void deallocate(PdfDictionary* dictionary) noexcept;

  DictionaryEntry* in_place() const noexcept;
  std::ptrdiff_t find(std::string_view key) const;
  // The entries in a vector of their own, moved there first when they are held in place.
  Spill& spill();
  // Sorts the index again, or drops it when the entries are few; the entries are spilled.
  void rebuild_index();
  // Takes what `other` holds, which is not in place, leaving it empty.
  void take(PdfDictionary& other) noexcept;
  void release() noexcept;

  // Entries held in place, when not spilled.
  std::uint32_t size_ = 0;
  bool spilled_ = false;
  // `spilled_` says which member is live; `spill_` owns what it points to.
  union {
    Spill* spill_;
    // Where the first entry held in place starts; the others follow it, past the end of
    // this class, in the allocation `allocate` made.
    alignas(8) std::byte room_[8];
  };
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

// The scalar types a PdfObject takes directly (this formatter misreads concepts).
// clang-format off
template <class T>
concept BooleanValue = std::is_same_v<std::remove_cvref_t<T>, bool>;
// Any integer type whose every value fits a signed 64-bit integer.
template <class T>
concept IntegerValue = std::integral<std::remove_cvref_t<T>> && !BooleanValue<T> &&
                       (std::signed_integral<std::remove_cvref_t<T>> ||
                        sizeof(std::remove_cvref_t<T>) < sizeof(std::int64_t));
template <class T>
concept RealValue = std::is_same_v<std::remove_cvref_t<T>, float>;
// clang-format on

// One PDF value, in 16 bytes: the kind and an 8-byte payload. Scalars and references
// sit in the payload; a name, string, array, dictionary or stream lives behind one
// pointer that the object owns (a common name excepted, whose one copy all share), so an
// array of numbers costs 16 bytes per element and no allocation for any of them (a huge
// one less, see PdfArray). Copies are deep. Every accessor points into storage that stays
// where it is when the object itself is moved.
// Reals are 32-bit floats, as the value-limit checks read them.
class PdfObject {
 public:
  PdfObject() noexcept : payload_{.integer = 0} {}
  PdfObject(PdfNull) noexcept : PdfObject() {}  // NOLINT(google-explicit-constructor)
  // Booleans, integers and floats each take their own kind; a conversion that narrows
  // (a double, an unsigned 64-bit number, a pointer to bool) does not compile.
  template <BooleanValue T>
  PdfObject(T value) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(ObjectKind::Boolean), payload_{.boolean = value} {}
  template <IntegerValue T>
  PdfObject(T value) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(ObjectKind::Integer), payload_{.integer = value} {}
  template <RealValue T>
  PdfObject(T value) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(ObjectKind::Real), payload_{.real = value} {}
  PdfObject(PdfObjectId id) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(ObjectKind::Reference), payload_{.reference = id} {}
  PdfObject(PdfName name);              // NOLINT(google-explicit-constructor)
  PdfObject(PdfString string);          // NOLINT(google-explicit-constructor)
  PdfObject(PdfArray array);            // NOLINT(google-explicit-constructor)
  PdfObject(PdfDictionary dictionary);  // NOLINT(google-explicit-constructor)
  PdfObject(PdfStream stream);          // NOLINT(google-explicit-constructor)
  // What PdfObject(PdfArray(items)) and PdfObject(PdfDictionary::from_entries(entries))
  // make, with the elements moved out of storage the caller keeps: a parser reading
  // container after container fills the same storage again instead of growing a vector
  // for each.
  static PdfObject array_of(std::span<PdfObject> items);
  static PdfObject dictionary_of(std::span<DictionaryEntry> entries);

  PdfObject(const PdfObject& other);
  PdfObject(PdfObject&& other) noexcept
      : kind_(other.kind_), common_(other.common_), payload_(other.payload_) {
    other.kind_ = ObjectKind::Null;
  }
  PdfObject& operator=(const PdfObject& other);
  PdfObject& operator=(PdfObject&& other) noexcept {
    if (this != &other) {
      // `other` may live inside what this object owns (an element of its own array), so
      // take its value before releasing ours.
      const ObjectKind kind = other.kind_;
      const bool common = other.common_;
      const Payload payload = other.payload_;
      other.kind_ = ObjectKind::Null;
      if (owns_storage()) release();
      kind_ = kind;
      common_ = common;
      payload_ = payload;
    }
    return *this;
  }
  ~PdfObject() {
    if (owns_storage()) release();
  }

  ObjectKind kind() const { return kind_; }
  bool is_null() const { return kind_ == ObjectKind::Null; }
  const bool* boolean() const { return when(ObjectKind::Boolean, &payload_.boolean); }
  const std::int64_t* integer() const { return when(ObjectKind::Integer, &payload_.integer); }
  const float* real() const { return when(ObjectKind::Real, &payload_.real); }
  const PdfName* name() const { return when(ObjectKind::Name, payload_.name); }
  const PdfString* string() const { return when(ObjectKind::String, payload_.string); }
  const PdfArray* array() const { return when(ObjectKind::Array, payload_.array); }
  const PdfDictionary* dictionary() const {
    return when(ObjectKind::Dictionary, payload_.dictionary);
  }
  const PdfStream* stream() const { return when(ObjectKind::Stream, payload_.stream); }
  const PdfObjectId* reference() const { return when(ObjectKind::Reference, &payload_.reference); }
  // The same, for changing a value in place (decryption, the loader, the content reader).
  // A common name is first made this object's own copy, so the shared one never changes.
  PdfName* own_name();
  PdfString* string() { return when(ObjectKind::String, payload_.string); }
  PdfArray* array() { return when(ObjectKind::Array, payload_.array); }
  PdfDictionary* dictionary() { return when(ObjectKind::Dictionary, payload_.dictionary); }
  PdfStream* stream() { return when(ObjectKind::Stream, payload_.stream); }
  // True for a Name whose bytes are exactly `text`.
  bool is_name(std::string_view text) const;

  friend bool operator==(const PdfObject& a, const PdfObject& b);

 private:
  template <class P>
  P when(ObjectKind kind, P value) const {
    return kind_ == kind ? value : nullptr;
  }
  // Scalars and references own nothing, and are by far the most common values: they
  // are released without a call.
  bool owns_storage() const { return kind_ >= ObjectKind::Name && kind_ != ObjectKind::Reference; }
  void release() noexcept;

  // Whichever member `kind_` names is live; the pointers own what they point to.
  union Payload {
    bool boolean;
    std::int64_t integer;
    float real;
    PdfObjectId reference;
    const PdfName* name;
    PdfString* string;
    PdfArray* array;
    PdfDictionary* dictionary;
    PdfStream* stream;
  };
  ObjectKind kind_ = ObjectKind::Null;
  // A Name whose bytes are among the common names points at the one process-wide copy
  // of it, which no object owns.
  bool common_ = false;
  Payload payload_;
};

// The elements of an array, read like a std::vector<PdfObject>. An array that a
// PdfObject holds is made in one allocation with its elements, exactly as many as it was
// made with; one that grows past them or stands on its own keeps its elements in a vector
// behind one pointer instead, like the dictionaries above. A very large array of integers
// that each fit 32 bits, which only a hostile or generated file holds, is kept packed at
// 4 bytes an element instead of 16, and unpacked the first time an element is asked for;
// readers that only count numbers go through `packed_integers` instead. Unpacking changes
// no value, but it writes to the array, so like the rest of a document an array is read
// by one thread at a time.
class PdfArray {
 public:
  using value_type = PdfObject;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = PdfObject&;
  using const_reference = const PdfObject&;
  using iterator = PdfObject*;
  using const_iterator = const PdfObject*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  PdfArray() noexcept : objects_(nullptr) {}
  PdfArray(std::vector<PdfObject> items);  // NOLINT(google-explicit-constructor)
  PdfArray(std::initializer_list<PdfObject> items) : PdfArray(std::vector<PdfObject>(items)) {}
  PdfArray(size_type count, const PdfObject& value)
      : PdfArray(std::vector<PdfObject>(count, value)) {}
  template <std::input_iterator Iterator>
  PdfArray(Iterator first, Iterator last) : PdfArray(std::vector<PdfObject>(first, last)) {}
  // An array of these integers, held packed.
  static PdfArray packed(std::vector<std::int32_t> integers);

  PdfArray(const PdfArray& other);
  PdfArray(PdfArray&& other);
  PdfArray& operator=(const PdfArray& other);
  PdfArray& operator=(PdfArray&& other);
  ~PdfArray() { release(); }

  size_type size() const;
  bool empty() const { return size() == 0; }
  size_type capacity() const;
  // The elements as packed integers when the array holds them so, else none.
  const std::vector<std::int32_t>* packed_integers() const {
    return storage_ == Storage::Packed ? packed_ : nullptr;
  }

  const PdfObject& operator[](size_type index) const { return data()[index]; }
  PdfObject& operator[](size_type index) { return data()[index]; }
  const PdfObject& at(size_type index) const;
  PdfObject& at(size_type index) { return const_cast<PdfObject&>(std::as_const(*this).at(index)); }
  const PdfObject& front() const { return data()[0]; }
  PdfObject& front() { return data()[0]; }
  const PdfObject& back() const { return data()[size() - 1]; }
  PdfObject& back() { return data()[size() - 1]; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }

  void reserve(size_type count) { objects().reserve(count); }
  void push_back(PdfObject value) { objects().push_back(std::move(value)); }
  // Takes `items` and gives back the elements it held as objects (none it held packed): a
  // reader that fills one array again and again reuses their storage.
  void swap_items(std::vector<PdfObject>& items);
  template <class... Arguments>
  PdfObject& emplace_back(Arguments&&... arguments) {
    return objects().emplace_back(std::forward<Arguments>(arguments)...);
  }

  friend bool operator==(const PdfArray& a, const PdfArray& b);

 private:
  friend class PdfObject;
  enum class Storage : std::uint8_t { InPlace, Objects, Packed };
  // A PdfObject's array, made with `from`'s elements in place (packed ones stay packed);
  // `deallocate` releases it.
  static PdfArray* allocate(PdfArray&& from);
  // The same with `items` moved in place.
  static PdfArray* allocate_moving(std::span<PdfObject> items);
  static PdfArray* allocate_copy(const PdfArray& from);
  static void deallocate(PdfArray* array) noexcept;

  PdfObject* in_place() const noexcept;
  // The elements, unpacked first when they are packed.
  PdfObject* data() const;
  // The elements when they are not in place, unpacked first when they are packed.
  std::vector<PdfObject>& unpacked() const;
  // The elements in a vector of their own, moved there first when they are in place.
  std::vector<PdfObject>& objects();
  // Takes what `other` holds, which is not in place, leaving it empty.
  void take(PdfArray& other) noexcept;
  void release() noexcept;

  // Elements held in place, when the storage says so.
  std::uint32_t size_ = 0;
  Storage storage_ = Storage::InPlace;
  // `storage_` says which member is live; the pointers own what they point to.
  union {
    std::vector<PdfObject>* objects_;
    std::vector<std::int32_t>* packed_;
    // Where the first element held in place starts; the others follow it, past the end
    // of this class, in the allocation `allocate` made.
    alignas(8) std::byte room_[8];
  };
};

// A dictionary key's bytes in 8 bytes, so that an entry takes 24 where a std::string key
// made it 48, which is most of what a large dictionary costs. A key of up to 7 bytes, as
// most are ("Type", "Length", "Subtype"), is kept in place; a longer common one
// ("Resources", "FontDescriptor") points at the one process-wide copy that common names
// share; any other lives in an allocation of its own. Read as a std::string_view; copies
// are deep.
class DictionaryKey {
 public:
  DictionaryKey() noexcept : bits_(IN_PLACE) {}
  DictionaryKey(std::string_view bytes);   // NOLINT(google-explicit-constructor)
  DictionaryKey(const std::string& bytes)  // NOLINT(google-explicit-constructor)
      : DictionaryKey(std::string_view(bytes)) {}
  DictionaryKey(const char* bytes)  // NOLINT(google-explicit-constructor)
      : DictionaryKey(std::string_view(bytes)) {}
  DictionaryKey(const DictionaryKey& other)
      : bits_(other.owned() ? DictionaryKey(other.view()).release() : other.bits_) {}
  DictionaryKey(DictionaryKey&& other) noexcept : bits_(other.release()) {}
  DictionaryKey& operator=(const DictionaryKey& other);
  DictionaryKey& operator=(DictionaryKey&& other) noexcept;
  ~DictionaryKey() { free(); }

  std::string_view view() const {
    if ((bits_ & TAG) == IN_PLACE)
      return {reinterpret_cast<const char*>(&bits_) + 1, (bits_ & 0xFF) >> 2};
    if ((bits_ & TAG) == COMMON) return reinterpret_cast<const PdfName*>(bits_ & ~TAG)->bytes;
    const auto* block = reinterpret_cast<const std::size_t*>(bits_);
    return {reinterpret_cast<const char*>(block + 1), block[0]};
  }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  std::size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }

  // The longest key kept in place.
  static constexpr std::size_t MAX_IN_PLACE = 7;
  // Whether this key's bytes are those of `short_key`, which is kept in place: a key of
  // up to MAX_IN_PLACE bytes always is, and has exactly one form, so the two compare in
  // one step where views would compare lengths and bytes.
  bool same_as_short(const DictionaryKey& short_key) const { return bits_ == short_key.bits_; }

  // Another key compares through its view as well.
  friend bool operator==(const DictionaryKey& a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(const DictionaryKey& a, std::string_view b) { return a.view() <=> b; }

 private:
  // The two low bits say which form the rest holds: in place, the length in the bits
  // above them and the bytes in the 7 bytes above that (which is why the layout needs a
  // little-endian machine); otherwise a pointer, to a common name or to an allocation
  // of its own that holds the length followed by the bytes. Both are aligned to 8, which
  // leaves the low bits free.
  static constexpr std::uintptr_t TAG = 3;
  static constexpr std::uintptr_t OWNED = 0;
  static constexpr std::uintptr_t IN_PLACE = 1;
  static constexpr std::uintptr_t COMMON = 2;
  bool owned() const { return (bits_ & TAG) == OWNED; }
  // Gives up what this key holds, leaving it empty, and returns it.
  std::uintptr_t release() noexcept { return std::exchange(bits_, IN_PLACE); }
  void free() noexcept;

  std::uintptr_t bits_;
};

static_assert(std::endian::native == std::endian::little && sizeof(std::uintptr_t) == 8 &&
              alignof(PdfName) >= 4);

struct DictionaryEntry {
  DictionaryKey key;
  PdfObject value;
  friend bool operator==(const DictionaryEntry& a, const DictionaryEntry& b) {
    return a.key.view() == b.key.view() && a.value == b.value;
  }
};

static_assert(sizeof(PdfObject) == 16);
static_assert(sizeof(DictionaryEntry) == 24);
static_assert(sizeof(PdfArray) == 16 && sizeof(PdfDictionary) == 16);

// Defined here, where DictionaryEntry is complete.

// Where a dictionary keeps entries that are not in place, and the index that finds them
// once there are too many for a linear scan: entry positions sorted by key, shared between
// copies and replaced, never changed, when a key is added.
struct PdfDictionary::Spill {
  std::vector<DictionaryEntry> entries;
  std::shared_ptr<const std::vector<std::uint32_t>> index;
};

inline DictionaryEntry* PdfDictionary::in_place() const noexcept {
  return reinterpret_cast<DictionaryEntry*>(const_cast<std::byte*>(room_));
}

inline std::span<const DictionaryEntry> PdfDictionary::entries() const {
  if (spilled_) return spill_->entries;
  return {in_place(), size_};
}

inline std::size_t PdfDictionary::size() const { return spilled_ ? spill_->entries.size() : size_; }

inline PdfObject* PdfArray::in_place() const noexcept {
  return reinterpret_cast<PdfObject*>(const_cast<std::byte*>(room_));
}

inline PdfArray::size_type PdfArray::size() const {
  switch (storage_) {
    case Storage::InPlace:
      return size_;
    case Storage::Objects:
      return objects_->size();
    case Storage::Packed:
      break;
  }
  return packed_->size();
}

inline PdfObject* PdfArray::data() const {
  if (storage_ == Storage::InPlace) return in_place();
  return unpacked().data();
}

}  // namespace corvane::pdf
