/*
 * Implements the PDF object model. PdfObject is a tagged union owning at most one heap payload;
 * names are shared with a fixed table of common names, and dictionary keys pack short bytes, a
 * shared name or a heap block into one word. Arrays and dictionaries made through PdfObject hold
 * their elements in the same allocation, right after the container. Anything that edits them first
 * moves the elements to a heap vector (spill() or objects()), leaving that room unused. A
 * dictionary above LINEAR_LOOKUP_SIZE entries carries a sorted index of positions, which each
 * change to its entries rebuilds; arrays may also hold bare 32-bit integers until they are needed
 * as objects.
 */
#include "pdf/object.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace corvane::pdf {
namespace {

// Below this many entries a linear scan beats keeping a sorted index.
constexpr std::size_t LINEAR_LOOKUP_SIZE = 12;

// Names that files repeat over and over: as values, types and subtypes, filters, colour
// spaces, procedure sets, encodings, structure types, actions, and one-letter glyph names;
// as dictionary keys, those too long to be kept in place. Objects and keys holding one
// share a single copy instead of allocating their own. One space separates each from the
// next.
constexpr std::string_view COMMON_NAMES =
    "Catalog Pages Page Font FontDescriptor XObject Annot Action ExtGState Pattern Shading "
    "Metadata Outlines OutputIntent ObjStm XRef Filespec EmbeddedFile StructTreeRoot "
    "StructElem MCR OBJR Mask Group Border Encoding Sig Image Form Type0 Type1 Type3 "
    "TrueType MMType1 CIDFontType0 CIDFontType0C CIDFontType2 Type1C OpenType XML Link "
    "Widget Text FreeText Popup Square Circle Line Highlight Underline StrikeOut Ink "
    "FileAttachment Stamp PrinterMark FlateDecode DCTDecode ASCIIHexDecode ASCII85Decode "
    "LZWDecode RunLengthDecode CCITTFaxDecode JBIG2Decode JPXDecode Crypt DeviceRGB "
    "DeviceGray DeviceCMYK ICCBased Indexed Separation DeviceN CalRGB CalGray Lab All None "
    "PDF ImageB ImageC ImageI WinAnsiEncoding MacRomanEncoding StandardEncoding "
    "PDFDocEncoding Identity-H Identity-V Identity Transparency Normal Multiply Luminosity "
    "Alpha XYZ Fit FitH FitV FitR FitB GoTo GoToR URI Launch Named JavaScript SubmitForm "
    "ResetForm UseNone UseOutlines Perceptual RelativeColorimetric AbsoluteColorimetric "
    "Saturation GTS_PDFA1 Document Part Art Sect Div P H H1 H2 H3 H4 H5 H6 Span Figure "
    "Caption Table TR TH TD L LI Lbl LBody TOC TOCI Reference Note Formula Artifact Tx Btn "
    "Ch Off Yes A B C D E F G I J K M N O Q R S T U V W X Y Z a b c d e f g h i j k l m n o "
    "p q r s t u v w x y z space period comma hyphen colon semicolon parenleft parenright "
    "zero one two three four five six seven eight nine "
    "Resources MediaBox BleedBox Contents BaseFont FontName FontBBox FontFile FontFile2 "
    "FontFile3 FontFamily FontWeight FontStretch FontMatrix FirstChar LastChar "
    "MissingWidth ItalicAngle CapHeight BaseEncoding Differences ToUnicode "
    "DescendantFonts CIDSystemInfo Registry Ordering Supplement CIDToGIDMap CharProcs "
    "ColorSpace Properties DecodeParms Predictor BitsPerComponent Interpolate ImageMask "
    "FormType OutputIntents DestOutputProfile OutputCondition OutputConditionIdentifier "
    "RegistryName MarkInfo StructParents StructParent ParentTree ParentTreeNextKey "
    "ActualText Alternate ViewerPreferences DisplayDocTitle PageMode PageLayout "
    "OpenAction AcroForm Producer CreationDate Keywords Linearized Collection "
    "EmbeddedFiles AFRelationship FunctionType Functions Background Placement TextAlign "
    "SpaceBefore SpaceAfter Attached";

// The shared copy of `bytes` when it is a common name, else none.
const PdfName* common_name(std::string_view bytes) {
  // Built once on first use. The keys are views into COMMON_NAMES and the map is never changed
  // afterward, so returned pointers stay valid for the rest of the program.
  static const std::unordered_map<std::string_view, PdfName> names = [] {
    std::unordered_map<std::string_view, PdfName> table;
    std::string_view rest = COMMON_NAMES;
    while (!rest.empty()) {
      const std::string_view name = rest.substr(0, rest.find(' '));
      table.emplace(name, PdfName{std::string(name)});
      // For the last name, find gives npos and substr takes the rest. min keeps remove_prefix from
      // running past the end, which ends the loop.
      rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    }
    return table;
  }();
  const auto found = names.find(bytes);
  return found == names.end() ? nullptr : &found->second;
}

}  // namespace

DictionaryKey::DictionaryKey(std::string_view bytes) : bits_(IN_PLACE) {
  static_assert(MAX_IN_PLACE < sizeof bits_);
  // Short keys live in the word itself: the IN_PLACE flag and the length shifted left by two fill
  // the low bits, and the bytes are copied starting one byte into the word.
  if (bytes.size() <= MAX_IN_PLACE) {
    bits_ |= bytes.size() << 2;
    if (!bytes.empty())
      std::memcpy(reinterpret_cast<char*>(&bits_) + 1, bytes.data(), bytes.size());
    return;
  }
  // A longer key that is a common name points at the table's copy, tagged with COMMON, and never
  // frees it.
  if (const PdfName* common = common_name(bytes)) {
    bits_ = reinterpret_cast<std::uintptr_t>(common) | COMMON;
    return;
  }
  // Otherwise one block of size_t words holds the length and then the bytes, rounded up: with an
  // 8-byte size_t, a 20-byte key takes 1 + 3 words. The pointer is stored without a tag.
  auto* block = new std::size_t[1 + (bytes.size() + sizeof(std::size_t) - 1) / sizeof(std::size_t)];
  block[0] = bytes.size();
  std::memcpy(block + 1, bytes.data(), bytes.size());
  bits_ = reinterpret_cast<std::uintptr_t>(block);
}

DictionaryKey& DictionaryKey::operator=(const DictionaryKey& other) {
  // Copies into a temporary and move-assigns it, so this key's old block is freed by the move.
  if (this != &other) *this = DictionaryKey(other);
  return *this;
}

DictionaryKey& DictionaryKey::operator=(DictionaryKey&& other) noexcept {
  if (this != &other) {
    // This key's own block is freed before it takes the other's word, or it would leak.
    free();
    bits_ = other.release();
  }
  return *this;
}

void DictionaryKey::free() noexcept {
  // Only heap blocks are deleted, since in-place keys and shared common names own nothing. The key
  // is left empty and in place.
  if (owned()) delete[] reinterpret_cast<std::size_t*>(bits_);
  bits_ = IN_PLACE;
}

namespace {

// Storage for a dictionary or an array whose `count` elements start in its last member,
// the 8 bytes of room that hold the first of them.
template <class Container, class Element>
void* allocate_with_room(std::size_t count) {
  // Each container is 16 bytes whose last 8 hold the first element. The allocation is therefore
  // the 8-byte head plus the elements, and never less than the container: 3 elements of size E
  // take 8 + 3E bytes, and 0 elements take 16.
  constexpr std::size_t room = 8;
  static_assert(sizeof(Container) == 2 * room);
  return ::operator new(sizeof(Container) - room + std::max(count * sizeof(Element), room));
}

// Merges repeated keys as from_entries does, moving the entries kept to the front, and
// returns how many are kept. Each key is looked for among the ones kept so far, which
// suits only a few.
std::size_t merge_few_repeated_keys(std::span<DictionaryEntry> entries) {
  // A later duplicate's value replaces the first occurrence's, which keeps its position: keys A,
  // B, A give A (with the third value) and B, and return 2. The search is quadratic, and the
  // callers use it only up to LINEAR_LOOKUP_SIZE entries.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto kept_end = entries.begin() + static_cast<std::ptrdiff_t>(kept);
    const auto first = std::find_if(entries.begin(), kept_end, [&](const DictionaryEntry& entry) {
      return entry.key.view() == entries[i].key.view();
    });
    if (first != kept_end) {
      first->value = std::move(entries[i].value);
      continue;
    }
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  return kept;
}

}  // namespace

PdfDictionary PdfDictionary::from_entries(std::vector<DictionaryEntry> entries) {
  PdfDictionary dictionary;
  if (entries.empty()) return dictionary;
  // Small dictionaries are merged in place and kept without an index, since find scans them
  // linearly.
  if (entries.size() <= LINEAR_LOOKUP_SIZE) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(merge_few_repeated_keys(entries)),
                  entries.end());
    dictionary.spill().entries = std::move(entries);
    return dictionary;
  }
  // Group equal keys in position order: the first position of a key keeps the last value.
  // The entries are merged in place, so a large dictionary is never held twice.
  std::vector<std::uint32_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  // The sort is stable, so within a run of equal keys the first is the earliest position and the
  // last the latest.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].key.view() < entries[b].key.view();
  });
  std::vector<bool> dropped(entries.size(), false);
  bool repeated = false;
  for (std::size_t group = 0; group < order.size();) {
    std::size_t end = group + 1;
    while (end < order.size() && entries[order[end]].key.view() == entries[order[group]].key.view())
      ++end;
    if (end - group > 1) {
      repeated = true;
      // With "A" at positions 0 and 5, position 0 takes position 5's value and position 5 is
      // dropped, so the key keeps its first place and its last value.
      entries[order[group]].value = std::move(entries[order[end - 1]].value);
      for (std::size_t i = group + 1; i < end; ++i) dropped[order[i]] = true;
    }
    group = end;
  }
  Spill& spill = dictionary.spill();
  if (!repeated) {
    // The sorted positions are the lookup index as they stand.
    spill.entries = std::move(entries);
    spill.index = std::make_shared<const std::vector<std::uint32_t>>(std::move(order));
    return dictionary;
  }
  // Positions stop matching once entries are removed, so the sorted order is freed here and the
  // index is rebuilt afterward.
  order = {};
  std::size_t kept = 0;
  // Survivors move down in their original order.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  spill.entries = std::move(entries);
  // rebuild_index leaves no index when merging has cut the dictionary to LINEAR_LOOKUP_SIZE
  // entries or fewer.
  dictionary.rebuild_index();
  return dictionary;
}

// The copy always ends up spilled: either the other's whole Spill (entries and index) is copied,
// or its in-place entries are copied into a vector.
PdfDictionary::PdfDictionary(const PdfDictionary& other) : PdfDictionary() {
  if (other.empty()) return;
  Spill& spill = this->spill();
  if (other.spilled_) {
    spill = *other.spill_;
  } else {
    spill.entries.assign(other.in_place(), other.in_place() + other.size_);
  }
}

PdfDictionary::PdfDictionary(PdfDictionary&& other) : PdfDictionary() {
  // A spilled dictionary hands over its vector by pointer.
  if (other.spilled_) {
    take(other);
    return;
  }
  if (other.size_ == 0) return;
  // Entries in place stay where they were made; their values move to a vector.
  spill().entries.assign(std::make_move_iterator(other.in_place()),
                         std::make_move_iterator(other.in_place() + other.size_));
  // Destroys the moved-from entries and leaves other empty.
  other.release();
}

PdfDictionary& PdfDictionary::operator=(const PdfDictionary& other) {
  if (this != &other) *this = PdfDictionary(other);
  return *this;
}

PdfDictionary& PdfDictionary::operator=(PdfDictionary&& other) {
  if (this != &other) {
    // `other` may live inside one of this dictionary's values, so take it out first.
    PdfDictionary taken(std::move(other));
    release();
    take(taken);
  }
  return *this;
}

PdfDictionary::~PdfDictionary() { release(); }

// Takes other's state without freeing this dictionary's own, so callers release first. other is
// left empty and in place.
void PdfDictionary::take(PdfDictionary& other) noexcept {
  size_ = std::exchange(other.size_, 0);
  spilled_ = std::exchange(other.spilled_, false);
  spill_ = std::exchange(other.spill_, nullptr);
}

// The allocation that holds the in-place room is not freed here; deallocate does that. The
// dictionary is left empty and in place.
void PdfDictionary::release() noexcept {
  if (spilled_) {
    delete spill_;
  } else {
    std::destroy_n(in_place(), size_);
  }
  size_ = 0;
  spilled_ = false;
  spill_ = nullptr;
}

// Turns in-place entries into a vector that can grow. Once spilled, a dictionary stays spilled
// until released.
PdfDictionary::Spill& PdfDictionary::spill() {
  if (spilled_) return *spill_;
  auto spill = std::make_unique<Spill>();
  if (size_ != 0) {
    // Room for the key that is usually about to be added.
    spill->entries.reserve(size_ + std::size_t{1});
    spill->entries.insert(spill->entries.end(), std::make_move_iterator(in_place()),
                          std::make_move_iterator(in_place() + size_));
    // The room of entries held in place stays with the allocation, unused.
    std::destroy_n(in_place(), size_);
    // size_ is zeroed once the entries it counted are destroyed.
    size_ = 0;
  }
  spill_ = spill.release();
  spilled_ = true;
  return *spill_;
}

PdfDictionary* PdfDictionary::allocate(PdfDictionary&& from) {
  const std::size_t count = from.size();
  // A large or indexed spilled dictionary keeps its vector and index, and the new container takes
  // no room. Any other dictionary has its entries moved into room after the container, so the one
  // made is in place.
  if (from.spilled_ && (count > LINEAR_LOOKUP_SIZE || from.spill_->index)) {
    // Too many to look up without the index: the vector and index go as they are.
    auto* made = new (allocate_with_room<PdfDictionary, DictionaryEntry>(0)) PdfDictionary();
    made->take(from);
    return made;
  }
  const std::span<const DictionaryEntry> entries = from.entries();
  PdfDictionary* made =
      allocate_moving({const_cast<DictionaryEntry*>(entries.data()), entries.size()});
  from.release();
  return made;
}

PdfDictionary* PdfDictionary::allocate_moving(std::span<DictionaryEntry> entries) {
  auto* made =
      new (allocate_with_room<PdfDictionary, DictionaryEntry>(entries.size())) PdfDictionary();
  // Entries are constructed in raw room, and size_ is set only after they all exist.
  std::uninitialized_move(entries.begin(), entries.end(), made->in_place());
  made->size_ = static_cast<std::uint32_t>(entries.size());
  return made;
}

PdfDictionary* PdfDictionary::allocate_copy(const PdfDictionary& from) {
  // Copies that need the index go through the copy constructor, which copies the Spill, and then
  // through allocate. Small ones are copied straight into new room.
  if (from.size() > LINEAR_LOOKUP_SIZE || (from.spilled_ && from.spill_->index))
    return allocate(PdfDictionary(from));
  const std::span<const DictionaryEntry> entries = from.entries();
  void* room = allocate_with_room<PdfDictionary, DictionaryEntry>(entries.size());
  auto* made = new (room) PdfDictionary();
  // If one entry's copy throws, uninitialized_copy destroys the entries it made, and the raw room
  // is then freed here before rethrowing.
  try {
    std::uninitialized_copy(entries.begin(), entries.end(), made->in_place());
  } catch (...) {
    ::operator delete(room);
    throw;
  }
  made->size_ = static_cast<std::uint32_t>(entries.size());
  return made;
}

void PdfDictionary::deallocate(PdfDictionary* dictionary) noexcept {
  // The destructor releases the entries, and the raw room then goes back through ::operator
  // delete, matching the ::operator new in allocate_with_room.
  dictionary->~PdfDictionary();
  ::operator delete(dictionary);
}

void PdfDictionary::swap_entries(std::vector<DictionaryEntry>& entries) {
  // Entries arrive wholesale and in any order, so the index is rebuilt.
  spill().entries.swap(entries);
  rebuild_index();
}

// Reads spill_ directly, so it needs a spilled dictionary. At LINEAR_LOOKUP_SIZE entries or fewer
// no index is kept; above that, positions sorted by key serve find's binary search.
void PdfDictionary::rebuild_index() {
  Spill& spill = *spill_;
  spill.index.reset();
  if (spill.entries.size() <= LINEAR_LOOKUP_SIZE) return;
  std::vector<std::uint32_t> index(spill.entries.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint32_t>(i);
  std::sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
    return spill.entries[a].key.view() < spill.entries[b].key.view();
  });
  spill.index = std::make_shared<const std::vector<std::uint32_t>>(std::move(index));
}

std::ptrdiff_t PdfDictionary::find(std::string_view key) const {
  const std::span<const DictionaryEntry> entries = this->entries();
  // Without an index, the entries are scanned in order. A short key is first packed into an
  // in-place DictionaryKey so that each entry is tested with same_as_short.
  if (!spilled_ || !spill_->index) {
    if (key.size() <= DictionaryKey::MAX_IN_PLACE) {
      const DictionaryKey wanted(key);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].key.same_as_short(wanted)) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].key == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  const std::vector<std::uint32_t>& index = *spill_->index;
  // lower_bound over the positions finds the first entry whose key is not less than the one
  // wanted, and a hit must still compare equal. The result is a position in entries, or -1 when
  // absent.
  const auto it = std::lower_bound(
      index.begin(), index.end(), key,
      [&](std::uint32_t position, std::string_view k) { return entries[position].key < k; });
  if (it != index.end() && entries[*it].key == key) return static_cast<std::ptrdiff_t>(*it);
  return -1;
}

const PdfObject* PdfDictionary::get(std::string_view key) const {
  const auto position = find(key);
  return position < 0 ? nullptr : &entries()[static_cast<std::size_t>(position)].value;
}

PdfObject* PdfDictionary::get(std::string_view key) {
  // Reuses the const lookup; the object is mutable here anyway.
  return const_cast<PdfObject*>(std::as_const(*this).get(key));
}

void PdfDictionary::set(std::string_view key, PdfObject value) {
  // An existing key is overwritten where it stands, so neither the order nor the index changes.
  if (PdfObject* existing = get(key)) {
    *existing = std::move(value);
    return;
  }
  // A new key always spills the dictionary first. From the thirteenth entry on, each insert sorts
  // the whole index again.
  Spill& spill = this->spill();
  spill.entries.push_back(DictionaryEntry{DictionaryKey(key), std::move(value)});
  if (spill.entries.size() > LINEAR_LOOKUP_SIZE) rebuild_index();
}

bool PdfDictionary::erase(std::string_view key) {
  const auto position = find(key);
  if (position < 0) return false;
  // Erasing spills even an in-place dictionary and shifts later positions. The index is therefore
  // rebuilt, or dropped once 12 or fewer entries remain.
  Spill& spill = this->spill();
  spill.entries.erase(spill.entries.begin() + position);
  rebuild_index();
  return true;
}

PdfObject& PdfDictionary::value_at(std::size_t index) {
  // The index is a position in entries, not a key.
  if (index >= size()) throw std::out_of_range("dictionary entry out of range");
  return const_cast<DictionaryEntry&>(entries()[index]).value;
}

std::size_t PdfDictionary::capacity() const {
  // In place, the room holds exactly size_ entries and cannot grow.
  return spilled_ ? spill_->entries.capacity() : size_;
}

bool operator==(const PdfDictionary& a, const PdfDictionary& b) {
  // Entries are compared pairwise in stored order, so the same keys in a different order compare
  // unequal.
  return std::ranges::equal(a.entries(), b.entries());
}

struct PdfStream::Body {
  // Always a dictionary; held as an object, it is made in one allocation with its entries.
  PdfObject dictionary;
  // Views bytes the caller keeps alive, or owned_data after replace_raw_data.
  std::string_view raw_data;
  std::size_t data_offset;
  // Shared between copies, so a copied stream's raw_data view stays valid.
  std::shared_ptr<const std::string> owned_data;
  StreamCryptState crypt_state = StreamCryptState::AsStored;
};

// The dictionary becomes a PdfObject, so PdfDictionary::allocate moves its entries into one
// allocation.
PdfStream::PdfStream(PdfDictionary dictionary, std::string_view raw_data, std::size_t data_offset)
    : body_(std::make_unique<Body>(Body{std::move(dictionary), raw_data, data_offset, nullptr,
                                        StreamCryptState::AsStored})) {}
// Body is copied member by member: the dictionary deeply, through PdfObject's copy, while
// owned_data is shared and raw_data still views the same bytes.
PdfStream::PdfStream(const PdfStream& other) : body_(std::make_unique<Body>(*other.body_)) {}
PdfStream& PdfStream::operator=(const PdfStream& other) {
  if (this != &other) body_ = std::make_unique<Body>(*other.body_);
  return *this;
}
// A moved-from stream has no Body, so only assignment or destruction may follow.
PdfStream::PdfStream(PdfStream&&) noexcept = default;
PdfStream& PdfStream::operator=(PdfStream&&) noexcept = default;
PdfStream::~PdfStream() = default;

const PdfDictionary& PdfStream::dictionary() const { return *body_->dictionary.dictionary(); }
PdfDictionary& PdfStream::dictionary() { return *body_->dictionary.dictionary(); }
std::string_view PdfStream::raw_data() const { return body_->raw_data; }
std::size_t PdfStream::data_offset() const { return body_->data_offset; }

// owned_data keeps the new bytes alive, and raw_data is pointed at them. data_offset stays as it
// was.
void PdfStream::replace_raw_data(std::string bytes) {
  body_->owned_data = std::make_shared<const std::string>(std::move(bytes));
  body_->raw_data = *body_->owned_data;
}

StreamCryptState PdfStream::crypt_state() const { return body_->crypt_state; }
void PdfStream::set_crypt_state(StreamCryptState state) { body_->crypt_state = state; }

bool operator==(const PdfStream& a, const PdfStream& b) {
  // crypt_state, and whether the bytes are owned, play no part in equality.
  return a.dictionary() == b.dictionary() && a.raw_data() == b.raw_data() &&
         a.data_offset() == b.data_offset();
}

PdfArray::PdfArray(std::vector<PdfObject> items) : PdfArray() {
  // An empty vector leaves the array in place, with no elements and no allocation.
  if (items.empty()) return;
  objects_ = new std::vector<PdfObject>(std::move(items));
  storage_ = Storage::Objects;
}

PdfArray PdfArray::packed(std::vector<std::int32_t> integers) {
  PdfArray array;
  if (!integers.empty()) {
    array.packed_ = new std::vector<std::int32_t>(std::move(integers));
    array.storage_ = Storage::Packed;
  }
  return array;
}

// A copy is never in place: in-place elements go into a vector, and a packed array stays packed.
PdfArray::PdfArray(const PdfArray& other) : PdfArray() {
  switch (other.storage_) {
    case Storage::InPlace:
      if (other.size_ != 0) *this = PdfArray(std::vector<PdfObject>(other.begin(), other.end()));
      break;
    case Storage::Objects:
      *this = PdfArray(*other.objects_);
      break;
    case Storage::Packed:
      *this = packed(*other.packed_);
      break;
  }
}

PdfArray::PdfArray(PdfArray&& other) : PdfArray() {
  // Vector and packed storage move by pointer.
  if (other.storage_ != Storage::InPlace) {
    take(other);
    return;
  }
  if (other.size_ == 0) return;
  // Elements in place stay where they were made; their values move to a vector.
  objects_ = new std::vector<PdfObject>(std::make_move_iterator(other.in_place()),
                                        std::make_move_iterator(other.in_place() + other.size_));
  storage_ = Storage::Objects;
  other.release();
}

PdfArray& PdfArray::operator=(const PdfArray& other) {
  if (this != &other) *this = PdfArray(other);
  return *this;
}

PdfArray& PdfArray::operator=(PdfArray&& other) {
  if (this != &other) {
    // `other` may live inside one of this array's elements, so take it out first.
    PdfArray taken(std::move(other));
    release();
    take(taken);
  }
  return *this;
}

// Does not free this array's storage, so callers release first.
void PdfArray::take(PdfArray& other) noexcept {
  size_ = std::exchange(other.size_, 0);
  storage_ = std::exchange(other.storage_, Storage::InPlace);
  objects_ = std::exchange(other.objects_, nullptr);
}

void PdfArray::release() noexcept {
  switch (storage_) {
    case Storage::InPlace:
      std::destroy_n(in_place(), size_);
      break;
    case Storage::Objects:
      delete objects_;
      break;
    case Storage::Packed:
      delete packed_;
      break;
  }
  size_ = 0;
  storage_ = Storage::InPlace;
  objects_ = nullptr;
}

PdfArray* PdfArray::allocate(PdfArray&& from) {
  const std::size_t count = from.storage_ == Storage::Packed ? 0 : from.size();
  // Packed arrays, and counts that do not fit size_, keep their storage and take no room.
  if (from.storage_ == Storage::Packed || count > std::numeric_limits<std::uint32_t>::max()) {
    auto* made = new (allocate_with_room<PdfArray, PdfObject>(0)) PdfArray();
    made->take(from);
    return made;
  }
  // Any other array moves into room after the new one, which is then in place.
  PdfArray* made = allocate_moving({from.data(), count});
  from.release();
  return made;
}

PdfArray* PdfArray::allocate_moving(std::span<PdfObject> items) {
  auto* made = new (allocate_with_room<PdfArray, PdfObject>(items.size())) PdfArray();
  std::uninitialized_move(items.begin(), items.end(), made->in_place());
  made->size_ = static_cast<std::uint32_t>(items.size());
  return made;
}

PdfArray* PdfArray::allocate_copy(const PdfArray& from) {
  // A packed copy stays packed: it is made by the copy constructor and handed to allocate.
  if (from.storage_ == Storage::Packed) return allocate(PdfArray(from));
  const std::size_t count = from.size();
  if (count > std::numeric_limits<std::uint32_t>::max()) return allocate(PdfArray(from));
  void* room = allocate_with_room<PdfArray, PdfObject>(count);
  auto* made = new (room) PdfArray();
  try {
    // If an element's copy throws, the elements already made are destroyed and the raw room is
    // freed before rethrowing.
    std::uninitialized_copy_n(from.data(), count, made->in_place());
  } catch (...) {
    ::operator delete(room);
    throw;
  }
  made->size_ = static_cast<std::uint32_t>(count);
  return made;
}

void PdfArray::deallocate(PdfArray* array) noexcept {
  array->~PdfArray();
  ::operator delete(array);
}

// Runs inside const methods. Each int32 becomes an integer object in a new vector and the packed
// vector is deleted, so pointers into it no longer hold.
std::vector<PdfObject>& PdfArray::unpacked() const {
  if (storage_ == Storage::Packed) {
    // Unpacking changes no value the array reads back, only how it holds them.
    auto& self = const_cast<PdfArray&>(*this);
    auto objects = std::make_unique<std::vector<PdfObject>>();
    objects->reserve(packed_->size());
    for (const std::int32_t integer : *packed_) objects->emplace_back(integer);
    delete packed_;
    self.objects_ = objects.release();
    self.storage_ = Storage::Objects;
  }
  return *objects_;
}

std::vector<PdfObject>& PdfArray::objects() {
  // Vector storage is returned as it is, and packed storage is unpacked first. In-place elements
  // move to a new vector.
  if (storage_ != Storage::InPlace) return unpacked();
  auto objects = std::make_unique<std::vector<PdfObject>>();
  if (size_ != 0) {
    // Room for the element that is usually about to be added.
    objects->reserve(size_ + std::size_t{1});
    objects->insert(objects->end(), std::make_move_iterator(in_place()),
                    std::make_move_iterator(in_place() + size_));
    // The room of elements held in place stays with the allocation, unused.
    std::destroy_n(in_place(), size_);
    size_ = 0;
  }
  objects_ = objects.release();
  storage_ = Storage::Objects;
  return *objects_;
}

PdfArray::size_type PdfArray::capacity() const {
  // In place, size_ is the capacity because the room cannot grow. Packed arrays report their
  // integer vector's.
  switch (storage_) {
    case Storage::InPlace:
      return size_;
    case Storage::Objects:
      return objects_->capacity();
    case Storage::Packed:
      break;
  }
  return packed_->capacity();
}

const PdfObject& PdfArray::at(size_type index) const {
  if (index >= size()) throw std::out_of_range("array element out of range");
  return data()[index];
}

void PdfArray::swap_items(std::vector<PdfObject>& items) {
  // A packed array is emptied first, so its integers are not unpacked into objects only to be
  // swapped away.
  if (storage_ == Storage::Packed) release();
  objects().swap(items);
}

bool operator==(const PdfArray& a, const PdfArray& b) {
  if (a.size() != b.size()) return false;
  const std::vector<std::int32_t>* a_packed = a.packed_integers();
  const std::vector<std::int32_t>* b_packed = b.packed_integers();
  // Arrays of the same kind compare directly, and two packed arrays compare their integer vectors.
  if (!a_packed && !b_packed) return std::equal(a.begin(), a.end(), b.begin());
  if (a_packed && b_packed) return *a_packed == *b_packed;
  // One packed and one not: compared element by element, so that neither is unpacked.
  const std::vector<std::int32_t>& packed = a_packed ? *a_packed : *b_packed;
  const PdfObject* items = a_packed ? b.data() : a.data();
  for (std::size_t i = 0; i < packed.size(); ++i) {
    // An element matches a packed value only if it is an integer object of that value, so [1, 2]
    // packed equals [1, 2] held as objects.
    const std::int64_t* integer = items[i].integer();
    if (integer == nullptr || *integer != packed[i]) return false;
  }
  return true;
}

// payload_ starts null and is then pointed either at the table's shared copy or at a new name this
// object owns.
PdfObject::PdfObject(PdfName name) : kind_(ObjectKind::Name), payload_{.name = nullptr} {
  const PdfName* common = common_name(name.bytes);
  common_ = common != nullptr;
  payload_.name = common_ ? common : new PdfName(std::move(name));
}
PdfObject::PdfObject(PdfString string)
    : kind_(ObjectKind::String), payload_{.string = new PdfString(std::move(string))} {}
PdfObject::PdfObject(PdfArray array)
    : kind_(ObjectKind::Array), payload_{.array = PdfArray::allocate(std::move(array))} {}
PdfObject::PdfObject(PdfDictionary dictionary)
    : kind_(ObjectKind::Dictionary),
      payload_{.dictionary = PdfDictionary::allocate(std::move(dictionary))} {}
PdfObject::PdfObject(PdfStream stream)
    : kind_(ObjectKind::Stream), payload_{.stream = new PdfStream(std::move(stream))} {}

PdfObject PdfObject::array_of(std::span<PdfObject> items) {
  // Counts beyond uint32 cannot be kept in size_, so such arrays go through a vector.
  if (items.size() > std::numeric_limits<std::uint32_t>::max()) {
    return PdfArray(std::vector<PdfObject>(std::make_move_iterator(items.begin()),
                                           std::make_move_iterator(items.end())));
  }
  PdfObject array;
  // Smaller ones are moved straight into room after the array, without a temporary PdfArray.
  array.payload_.array = PdfArray::allocate_moving(items);
  array.kind_ = ObjectKind::Array;
  return array;
}

PdfObject PdfObject::dictionary_of(std::span<DictionaryEntry> entries) {
  // Above LINEAR_LOOKUP_SIZE, the entries go through from_entries, which merges repeated keys and
  // builds the index. Smaller sets are merged in the span itself, and only the kept prefix is
  // moved into room.
  if (entries.size() > LINEAR_LOOKUP_SIZE) {
    return PdfDictionary::from_entries(std::vector<DictionaryEntry>(
        std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())));
  }
  PdfObject dictionary;
  dictionary.payload_.dictionary =
      PdfDictionary::allocate_moving(entries.first(merge_few_repeated_keys(entries)));
  dictionary.kind_ = ObjectKind::Dictionary;
  return dictionary;
}

PdfObject::PdfObject(const PdfObject& other)
    : kind_(other.kind_), common_(other.common_), payload_(other.payload_) {
  // The pointer copied above is the other object's; replace it with a copy of its value.
  switch (kind_) {
    case ObjectKind::Name:
      // Common names stay shared; only an owned name is copied.
      if (!common_) payload_.name = new PdfName(*other.payload_.name);
      break;
    case ObjectKind::String:
      payload_.string = new PdfString(*other.payload_.string);
      break;
    case ObjectKind::Array:
      // Containers are copied into a fresh allocation, with room for their elements where they
      // qualify.
      payload_.array = PdfArray::allocate_copy(*other.payload_.array);
      break;
    case ObjectKind::Dictionary:
      payload_.dictionary = PdfDictionary::allocate_copy(*other.payload_.dictionary);
      break;
    case ObjectKind::Stream:
      payload_.stream = new PdfStream(*other.payload_.stream);
      break;
    default:
      break;
  }
}

PdfObject& PdfObject::operator=(const PdfObject& other) {
  // Built as a full copy before the move assignment replaces this object's payload.
  if (this != &other) *this = PdfObject(other);
  return *this;
}

PdfName* PdfObject::own_name() {
  if (kind_ != ObjectKind::Name) return nullptr;
  // A common name is copied first, so changes made through the returned pointer never reach the
  // shared table.
  if (common_) {
    payload_.name = new PdfName(*payload_.name);
    common_ = false;
  }
  // Not common, so this object allocated the name itself, as a non-const PdfName.
  return const_cast<PdfName*>(payload_.name);
}

// Frees the payload by kind, using deallocate for arrays and dictionaries since they were made
// with room, and leaves the object null.
void PdfObject::release() noexcept {
  switch (kind_) {
    case ObjectKind::Name:
      if (!common_) delete payload_.name;
      break;
    case ObjectKind::String:
      delete payload_.string;
      break;
    case ObjectKind::Array:
      PdfArray::deallocate(payload_.array);
      break;
    case ObjectKind::Dictionary:
      PdfDictionary::deallocate(payload_.dictionary);
      break;
    case ObjectKind::Stream:
      delete payload_.stream;
      break;
    default:
      break;
  }
  kind_ = ObjectKind::Null;
  common_ = false;
}

bool operator==(const PdfObject& a, const PdfObject& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case ObjectKind::Null:
      return true;
    case ObjectKind::Boolean:
      return a.payload_.boolean == b.payload_.boolean;
    case ObjectKind::Integer:
      return a.payload_.integer == b.payload_.integer;
    case ObjectKind::Real:
      // Reals compare with ==, so a NaN is unequal even to itself.
      return a.payload_.real == b.payload_.real;
    case ObjectKind::Reference:
      return a.payload_.reference == b.payload_.reference;
    case ObjectKind::Name:
      // Names compare by bytes, so a shared common name equals an owned copy of it.
      return *a.payload_.name == *b.payload_.name;
    case ObjectKind::String:
      return *a.payload_.string == *b.payload_.string;
    case ObjectKind::Array:
      return *a.payload_.array == *b.payload_.array;
    case ObjectKind::Dictionary:
      return *a.payload_.dictionary == *b.payload_.dictionary;
    case ObjectKind::Stream:
      return *a.payload_.stream == *b.payload_.stream;
  }
  return false;
}

bool PdfObject::is_name(std::string_view text) const {
  const auto* n = name();
  // True only for a name object whose bytes equal the text exactly.
  return n != nullptr && n->bytes == text;
}

}  // namespace corvane::pdf
