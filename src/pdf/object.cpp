#include "pdf/object.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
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
  static const std::unordered_map<std::string_view, PdfName> names = [] {
    std::unordered_map<std::string_view, PdfName> table;
    std::string_view rest = COMMON_NAMES;
    while (!rest.empty()) {
      const std::string_view name = rest.substr(0, rest.find(' '));
      table.emplace(name, PdfName{std::string(name)});
      rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    }
    return table;
  }();
  const auto found = names.find(bytes);
  return found == names.end() ? nullptr : &found->second;
}

}  // namespace

DictionaryKey::DictionaryKey(std::string_view bytes) : bits_(IN_PLACE) {
  if (bytes.size() < sizeof bits_) {
    bits_ |= bytes.size() << 2;
    if (!bytes.empty())
      std::memcpy(reinterpret_cast<char*>(&bits_) + 1, bytes.data(), bytes.size());
    return;
  }
  if (const PdfName* common = common_name(bytes)) {
    bits_ = reinterpret_cast<std::uintptr_t>(common) | COMMON;
    return;
  }
  auto* block = new std::size_t[1 + (bytes.size() + sizeof(std::size_t) - 1) / sizeof(std::size_t)];
  block[0] = bytes.size();
  std::memcpy(block + 1, bytes.data(), bytes.size());
  bits_ = reinterpret_cast<std::uintptr_t>(block);
}

DictionaryKey& DictionaryKey::operator=(const DictionaryKey& other) {
  if (this != &other) *this = DictionaryKey(other);
  return *this;
}

DictionaryKey& DictionaryKey::operator=(DictionaryKey&& other) noexcept {
  if (this != &other) {
    free();
    bits_ = other.release();
  }
  return *this;
}

void DictionaryKey::free() noexcept {
  if (owned()) delete[] reinterpret_cast<std::size_t*>(bits_);
  bits_ = IN_PLACE;
}

PdfDictionary PdfDictionary::from_entries(std::vector<DictionaryEntry> entries) {
  PdfDictionary dictionary;
  if (entries.size() <= LINEAR_LOOKUP_SIZE) {
    dictionary.entries_.reserve(entries.size());
    for (auto& entry : entries) dictionary.set(entry.key, std::move(entry.value));
    return dictionary;
  }
  // Group equal keys in position order: the first position of a key keeps the last value.
  // The entries are merged in place, so a large dictionary is never held twice.
  std::vector<std::uint32_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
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
      entries[order[group]].value = std::move(entries[order[end - 1]].value);
      for (std::size_t i = group + 1; i < end; ++i) dropped[order[i]] = true;
    }
    group = end;
  }
  if (!repeated) {
    // The sorted positions are the lookup index as they stand.
    dictionary.entries_ = std::move(entries);
    dictionary.index_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(order));
    return dictionary;
  }
  order = {};
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  dictionary.entries_ = std::move(entries);
  dictionary.rebuild_index();
  return dictionary;
}

void PdfDictionary::swap_entries(std::vector<DictionaryEntry>& entries) {
  entries_.swap(entries);
  rebuild_index();
}

void PdfDictionary::rebuild_index() {
  index_.reset();
  if (entries_.size() <= LINEAR_LOOKUP_SIZE) return;
  std::vector<std::uint32_t> index(entries_.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint32_t>(i);
  std::sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries_[a].key.view() < entries_[b].key.view();
  });
  index_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(index));
}

std::ptrdiff_t PdfDictionary::find(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  const auto it = std::lower_bound(
      index_->begin(), index_->end(), key,
      [&](std::uint32_t position, std::string_view k) { return entries_[position].key < k; });
  if (it != index_->end() && entries_[*it].key == key) return static_cast<std::ptrdiff_t>(*it);
  return -1;
}

const PdfObject* PdfDictionary::get(std::string_view key) const {
  const auto position = find(key);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].value;
}

PdfObject* PdfDictionary::get(std::string_view key) {
  const auto position = find(key);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].value;
}

void PdfDictionary::set(std::string_view key, PdfObject value) {
  if (PdfObject* existing = get(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.push_back(DictionaryEntry{DictionaryKey(key), std::move(value)});
  if (entries_.size() > LINEAR_LOOKUP_SIZE) rebuild_index();
}

bool PdfDictionary::erase(std::string_view key) {
  const auto position = find(key);
  if (position < 0) return false;
  entries_.erase(entries_.begin() + position);
  rebuild_index();
  return true;
}

PdfObject& PdfDictionary::value_at(std::size_t index) { return entries_.at(index).value; }

bool operator==(const PdfDictionary& a, const PdfDictionary& b) { return a.entries_ == b.entries_; }

struct PdfStream::Body {
  PdfDictionary dictionary;
  std::string_view raw_data;
  std::size_t data_offset;
  std::shared_ptr<const std::string> owned_data;
  StreamCryptState crypt_state = StreamCryptState::AsStored;
};

PdfStream::PdfStream(PdfDictionary dictionary, std::string_view raw_data, std::size_t data_offset)
    : body_(std::make_unique<Body>(Body{std::move(dictionary), raw_data, data_offset, nullptr,
                                        StreamCryptState::AsStored})) {}
PdfStream::PdfStream(const PdfStream& other) : body_(std::make_unique<Body>(*other.body_)) {}
PdfStream& PdfStream::operator=(const PdfStream& other) {
  if (this != &other) body_ = std::make_unique<Body>(*other.body_);
  return *this;
}
PdfStream::PdfStream(PdfStream&&) noexcept = default;
PdfStream& PdfStream::operator=(PdfStream&&) noexcept = default;
PdfStream::~PdfStream() = default;

const PdfDictionary& PdfStream::dictionary() const { return body_->dictionary; }
PdfDictionary& PdfStream::dictionary() { return body_->dictionary; }
std::string_view PdfStream::raw_data() const { return body_->raw_data; }
std::size_t PdfStream::data_offset() const { return body_->data_offset; }

void PdfStream::replace_raw_data(std::string bytes) {
  body_->owned_data = std::make_shared<const std::string>(std::move(bytes));
  body_->raw_data = *body_->owned_data;
}

StreamCryptState PdfStream::crypt_state() const { return body_->crypt_state; }
void PdfStream::set_crypt_state(StreamCryptState state) { body_->crypt_state = state; }

bool operator==(const PdfStream& a, const PdfStream& b) {
  return a.dictionary() == b.dictionary() && a.raw_data() == b.raw_data() &&
         a.data_offset() == b.data_offset();
}

PdfArray::PdfArray(const PdfArray& other)
    : items_(other.items_),
      packed_(other.packed_ ? std::make_unique<std::vector<std::int32_t>>(*other.packed_)
                            : nullptr) {}

PdfArray& PdfArray::operator=(const PdfArray& other) {
  if (this != &other) *this = PdfArray(other);
  return *this;
}

PdfArray PdfArray::packed(std::vector<std::int32_t> integers) {
  PdfArray array;
  if (!integers.empty())
    array.packed_ = std::make_unique<std::vector<std::int32_t>>(std::move(integers));
  return array;
}

std::vector<PdfObject>& PdfArray::items() const {
  if (packed_) {
    items_.reserve(packed_->size());
    for (const std::int32_t integer : *packed_) items_.emplace_back(integer);
    packed_.reset();
  }
  return items_;
}

bool operator==(const PdfArray& a, const PdfArray& b) {
  if (a.size() != b.size()) return false;
  if (!a.packed_ && !b.packed_) return a.items_ == b.items_;
  if (a.packed_ && b.packed_) return *a.packed_ == *b.packed_;
  // One packed and one not: compared element by element, so that neither is unpacked.
  const std::vector<std::int32_t>& packed = a.packed_ ? *a.packed_ : *b.packed_;
  const std::vector<PdfObject>& items = a.packed_ ? b.items_ : a.items_;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const std::int64_t* integer = items[i].integer();
    if (integer == nullptr || *integer != packed[i]) return false;
  }
  return true;
}

PdfObject::PdfObject(PdfName name) : kind_(ObjectKind::Name), payload_{.name = nullptr} {
  const PdfName* common = common_name(name.bytes);
  common_ = common != nullptr;
  payload_.name = common_ ? common : new PdfName(std::move(name));
}
PdfObject::PdfObject(PdfString string)
    : kind_(ObjectKind::String), payload_{.string = new PdfString(std::move(string))} {}
PdfObject::PdfObject(PdfArray array)
    : kind_(ObjectKind::Array), payload_{.array = new PdfArray(std::move(array))} {}
PdfObject::PdfObject(PdfDictionary dictionary)
    : kind_(ObjectKind::Dictionary),
      payload_{.dictionary = new PdfDictionary(std::move(dictionary))} {}
PdfObject::PdfObject(PdfStream stream)
    : kind_(ObjectKind::Stream), payload_{.stream = new PdfStream(std::move(stream))} {}

PdfObject::PdfObject(const PdfObject& other)
    : kind_(other.kind_), common_(other.common_), payload_(other.payload_) {
  // The pointer copied above is the other object's; replace it with a copy of its value.
  switch (kind_) {
    case ObjectKind::Name:
      if (!common_) payload_.name = new PdfName(*other.payload_.name);
      break;
    case ObjectKind::String:
      payload_.string = new PdfString(*other.payload_.string);
      break;
    case ObjectKind::Array:
      payload_.array = new PdfArray(*other.payload_.array);
      break;
    case ObjectKind::Dictionary:
      payload_.dictionary = new PdfDictionary(*other.payload_.dictionary);
      break;
    case ObjectKind::Stream:
      payload_.stream = new PdfStream(*other.payload_.stream);
      break;
    default:
      break;
  }
}

PdfObject& PdfObject::operator=(const PdfObject& other) {
  if (this != &other) *this = PdfObject(other);
  return *this;
}

PdfName* PdfObject::own_name() {
  if (kind_ != ObjectKind::Name) return nullptr;
  if (common_) {
    payload_.name = new PdfName(*payload_.name);
    common_ = false;
  }
  // Not common, so this object allocated the name itself, as a non-const PdfName.
  return const_cast<PdfName*>(payload_.name);
}

void PdfObject::release() noexcept {
  switch (kind_) {
    case ObjectKind::Name:
      if (!common_) delete payload_.name;
      break;
    case ObjectKind::String:
      delete payload_.string;
      break;
    case ObjectKind::Array:
      delete payload_.array;
      break;
    case ObjectKind::Dictionary:
      delete payload_.dictionary;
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
      return a.payload_.real == b.payload_.real;
    case ObjectKind::Reference:
      return a.payload_.reference == b.payload_.reference;
    case ObjectKind::Name:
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
  return n != nullptr && n->bytes == text;
}

}  // namespace corvane::pdf
