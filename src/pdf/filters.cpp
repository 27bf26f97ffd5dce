/*
 * Decodes PDF stream data through its filter chain. filter_chain turns /Filter and /DecodeParms,
 * following one level of reference, into stages. decode runs them in order, each on the previous
 * stage's output, with the same StageBound, so the limit applies to every stage separately and the
 * budget is charged for each stage's output, intermediate ones included. Flate and LZW output then
 * goes through the predictor named by that stage's parameters. Each public entry point first
 * adjusts the stages to the stream's crypt state.
 */
#include "pdf/filters.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "pdf/characters.hpp"
#include "pdf/error.hpp"
#include "pdf/repeated_streams.hpp"

namespace corvane::pdf {
namespace {

// More stages than this is no real encoding, only a way to multiply work.
constexpr std::size_t MAX_FILTER_STAGES = 32;

// What one stage may produce: at most `limit` bytes, each also drawn from `budget`
// when there is one.
struct StageBound {
  // Applies to each stage's output separately, not to the chain as a whole.
  std::uint64_t limit;
  core::DecodeBudget* budget;
};

// Output of one stage, refusing to grow past the caller's bound.
class BoundedOutput {
 public:
  // Each stage gets its own BoundedOutput, so bytes_ counts only that stage's output.
  explicit BoundedOutput(StageBound bound) : limit_(bound.limit), budget_(bound.budget) {}

  void append(const char* data, std::size_t size) {
    reserve_more(size);
    bytes_.append(data, size);
  }
  void push(char c) {
    reserve_more(1);
    bytes_.push_back(c);
  }
  void repeat(char c, std::size_t count) {
    reserve_more(count);
    bytes_.append(count, c);
  }
  std::string take() { return std::move(bytes_); }

 private:
  // Testing size > limit_ first keeps limit_ - size from wrapping. For example, with limit 100, 80
  // bytes held and 30 more asked, 80 > 70 throws. The budget is charged before the bytes are
  // appended.
  void reserve_more(std::size_t size) {
    if (size > limit_ || bytes_.size() > limit_ - size) throw Error::decode_limit(limit_);
    if (budget_ != nullptr) budget_->charge(size);
  }

  std::uint64_t limit_;
  core::DecodeBudget* budget_;
  std::string bytes_;
};

[[noreturn]] void corrupt(const std::string& filter, const std::string& reason) {
  throw Error::malformed("corrupt " + filter + " data: " + reason);
}

// A missing dictionary, a missing key or a non-integer value all give `fallback`.
std::int64_t integer_parameter(const PdfDictionary* parameters, std::string_view key,
                               std::int64_t fallback) {
  if (parameters == nullptr) return fallback;
  const PdfObject* value = parameters->get(key);
  if (value == nullptr || value->integer() == nullptr) return fallback;
  return *value->integer();
}

std::string flate(std::string_view data, StageBound bound) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw Error::malformed("could not start the Flate decoder");
  // Calls inflateEnd on every way out, including the throws from corrupt and from BoundedOutput.
  struct Cleanup {
    z_stream* s;
    ~Cleanup() { inflateEnd(s); }
  } cleanup{&stream};

  BoundedOutput out(bound);
  std::array<char, 65536> chunk;  // zlib writes before anything is read
  std::size_t consumed = 0;
  while (true) {
    // zlib counts in 32 bits; feed large inputs in slices.
    if (stream.avail_in == 0 && consumed < data.size()) {
      // Slices of 1 << 30 bytes keep avail_in within zlib's 32-bit counters.
      const std::size_t slice = std::min<std::size_t>(data.size() - consumed, 1u << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
      stream.avail_in = static_cast<uInt>(slice);
      consumed += slice;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    // Whatever inflate produced is kept before its status is looked at, so a failing call still
    // counts against the bound.
    out.append(chunk.data(), chunk.size() - stream.avail_out);
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR) {
      // The data ends before the deflate stream does. Writers truncate streams often
      // enough that readers keep what was decoded.
      break;
    }
    // Any other status, such as a data error or a request for a preset dictionary, throws with
    // zlib's message when there is one.
    if (status != Z_OK)
      corrupt("FlateDecode", stream.msg != nullptr ? stream.msg : "inflate failed");
  }
  return out.take();
}

// LZW as PDF uses it: 9- to 12-bit codes, 256 clears the table, 257 ends the data, and
// with EarlyChange the code width grows one code early.
std::string lzw(std::string_view data, std::int64_t early_change, StageBound bound) {
  // 4096 entries is every 12-bit code. Each entry is stored as its prefix code, its last byte and
  // its length.
  constexpr std::size_t TABLE_SIZE = 4096;
  std::vector<std::uint16_t> prefix(TABLE_SIZE);
  std::vector<char> suffix(TABLE_SIZE);
  std::vector<std::uint16_t> length(TABLE_SIZE);
  for (std::size_t i = 0; i < 256; ++i) {
    suffix[i] = static_cast<char>(i);
    length[i] = 1;
  }
  // EarlyChange 0 grows the width exactly when the table fills the current width; any other value
  // grows it one code early.
  const std::size_t early = early_change == 0 ? 0 : 1;
  // 256 and 257 are the clear and end codes, so the first free code is 258.
  std::size_t next = 258;
  std::size_t width = 9;
  // The code read before this one; none right after a clear.
  std::size_t previous = 0;
  bool has_previous = false;
  std::string entry;
  BoundedOutput out(bound);

  // Walks the prefix chain from the entry's last byte backwards, filling `into` from the end.
  auto spell = [&](std::size_t code, std::string& into) {
    into.resize(length[code]);
    for (std::size_t i = length[code]; i > 0; --i) {
      into[i - 1] = suffix[code];
      code = prefix[code];
    }
  };

  std::uint32_t buffer = 0;
  std::size_t bits = 0;
  std::size_t position = 0;
  while (true) {
    // Bits are taken most significant first. Bits above the current code are left in the buffer
    // and masked off below.
    while (bits < width && position < data.size()) {
      buffer = (buffer << 8) | static_cast<unsigned char>(data[position++]);
      bits += 8;
    }
    // Data that ends without code 257 simply ends the output.
    if (bits < width) break;
    const std::size_t code = (buffer >> (bits - width)) & ((1u << width) - 1);
    bits -= width;
    if (code == 256) {
      next = 258;
      width = 9;
      has_previous = false;
      continue;
    }
    if (code == 257) break;
    // Right after a clear, the code must be a literal byte, which then becomes `previous`.
    if (!has_previous) {
      if (code > 255) corrupt("LZWDecode", "first code after a clear is not a byte");
      out.push(static_cast<char>(code));
      previous = code;
      has_previous = true;
      continue;
    }
    if (code < next) {
      spell(code, entry);
    } else if (code == next) {
      spell(previous, entry);
      entry.push_back(entry.front());
    } else {
      corrupt("LZWDecode", "code beyond the table");
    }
    // Once all 4096 codes are used, nothing more is added until a clear.
    if (next < TABLE_SIZE) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = entry.front();
      length[next] = static_cast<std::uint16_t>(length[previous] + 1);
      ++next;
    }
    // For example, with EarlyChange 1 the width becomes 10 when next reaches 511, and with 0 when
    // it reaches 512; it never passes 12.
    if (next + early >= (std::size_t{1} << width) && width < 12) ++width;
    out.append(entry.data(), entry.size());
    previous = code;
  }
  return out.take();
}

// Whitespace is skipped and '>' ends the data. An odd final digit is padded with zero: a trailing
// "A" gives 0xA0.
std::string ascii_hex(std::string_view data, StageBound bound) {
  BoundedOutput out(bound);
  int high = -1;
  for (const char c : data) {
    if (c == '>') break;
    if (is_whitespace(c)) continue;
    const int value = hex_value(c);
    if (value < 0) corrupt("ASCIIHexDecode", "invalid ASCII hexadecimal character");
    if (high < 0) {
      high = value;
    } else {
      out.push(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  if (high >= 0) out.push(static_cast<char>(high * 16));
  return out.take();
}

std::string ascii85(std::string_view data, StageBound bound) {
  BoundedOutput out(bound);
  // Held in 64 bits so that a group above 32 bits can be detected instead of wrapping.
  std::uint64_t group = 0;
  std::size_t count = 0;
  auto flush = [&](std::size_t bytes) {
    const std::array<char, 4> word{static_cast<char>(group >> 24), static_cast<char>(group >> 16),
                                   static_cast<char>(group >> 8), static_cast<char>(group)};
    out.append(word.data(), bytes);
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '~') break;  // "~>" ends the data
    if (is_whitespace(c)) continue;
    // 'z' stands for four zero bytes only at the start of a group; inside one it falls to the
    // range check and is refused.
    if (c == 'z' && count == 0) {
      out.repeat('\0', 4);
      continue;
    }
    if (c < '!' || c > 'u') corrupt("ASCII85Decode", "invalid ASCII base-85 character");
    group = group * 85 + static_cast<std::uint64_t>(c - '!');
    if (++count == 5) {
      if (group > std::numeric_limits<std::uint32_t>::max())
        corrupt("ASCII85Decode", "group overflows 32 bits");
      flush(4);
      group = 0;
      count = 0;
    }
  }
  if (count == 1) corrupt("ASCII85Decode", "final group has a single character");
  if (count > 1) {
    // A short group is padded with 'u' (84) and gives one byte fewer than its characters; three
    // characters give two bytes.
    for (std::size_t i = count; i < 5; ++i) group = group * 85 + 84;
    if (group > std::numeric_limits<std::uint32_t>::max())
      corrupt("ASCII85Decode", "group overflows 32 bits");
    flush(count - 1);
  }
  return out.take();
}

// 128 ends the data. A code below 128 copies the next code + 1 bytes, clamped to what remains. A
// code above 128 repeats the next byte 257 - code times: 255 gives 2 copies, 129 gives 128. A
// repeat code at the very end, with no byte after it, is ignored.
std::string run_length(std::string_view data, StageBound bound) {
  BoundedOutput out(bound);
  std::size_t i = 0;
  while (i < data.size()) {
    const auto code = static_cast<unsigned char>(data[i++]);
    if (code == 128) break;
    if (code < 128) {
      const std::size_t count = std::min<std::size_t>(code + 1u, data.size() - i);
      out.append(data.data() + i, count);
      i += count;
    } else if (i < data.size()) {
      out.repeat(data[i++], 257u - code);
    }
  }
  return out.take();
}

struct PredictorLayout {
  std::size_t colors;
  std::size_t bits_per_component;
  std::size_t row_bytes;    // bytes of one row without the PNG tag
  std::size_t pixel_bytes;  // bytes per pixel, at least 1
};

// The row layout named by the decode parameters. A row wider than `limit` could never
// be produced within the output bound, so it is refused before anything is sized by it.
PredictorLayout predictor_layout(const PdfDictionary* parameters, std::uint64_t limit) {
  // Defaults are 1 colour, 8 bits and 1 column.
  const std::int64_t colors = integer_parameter(parameters, "Colors", 1);
  const std::int64_t bits = integer_parameter(parameters, "BitsPerComponent", 8);
  const std::int64_t columns = integer_parameter(parameters, "Columns", 1);
  if (colors < 1 || colors > 32) throw Error::malformed("predictor Colors out of range");
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    throw Error::malformed("predictor BitsPerComponent out of range");
  }
  // Bounded by the checks above to at most 32 * 16 = 512 bits.
  const auto bits_per_pixel = static_cast<std::uint64_t>(colors * bits);
  if (columns < 1 || columns > std::numeric_limits<std::uint32_t>::max()) {
    throw Error::malformed("predictor Columns out of range");
  }
  const auto column_count = static_cast<std::uint64_t>(columns);
  // Guards the multiplication on the next line.
  if (column_count > std::numeric_limits<std::uint64_t>::max() / bits_per_pixel) {
    throw Error::malformed("predictor row size overflows");
  }
  // For example, 3 colours of 8 bits over 100 columns give 2400 bits, so 300 bytes and 3 bytes per
  // pixel; 1-bit data still gets a pixel_bytes of 1.
  const std::uint64_t row_bytes = (bits_per_pixel * column_count + 7) / 8;
  // Leaves room for the tag byte that png_predictor adds to each row.
  if (row_bytes > limit || row_bytes > std::numeric_limits<std::size_t>::max() - 1) {
    throw Error::malformed("predictor row of " + std::to_string(row_bytes) +
                           " bytes exceeds the decode limit");
  }
  return PredictorLayout{static_cast<std::size_t>(colors), static_cast<std::size_t>(bits),
                         static_cast<std::size_t>(row_bytes),
                         static_cast<std::size_t>(std::max<std::uint64_t>(1, bits_per_pixel / 8))};
}

std::string png_predictor(std::string_view data, const PredictorLayout& layout) {
  // Each stored row is one tag byte followed by row_bytes of data.
  const std::size_t stride = layout.row_bytes + 1;
  std::string out;
  // Rows never hold more than the data, however wide Columns claims they are.
  out.reserve(data.size());
  // The row above the first one counts as all zeros.
  std::string previous(std::min(layout.row_bytes, data.size()), '\0');
  std::string row;
  for (std::size_t start = 0; start < data.size(); start += stride) {
    // The tag comes from each row, not from the Predictor value; any value from 10 to 15 only
    // chooses PNG prediction.
    const auto tag = static_cast<unsigned char>(data[start]);
    // A short final row decodes as far as it goes.
    row.assign(data.substr(start + 1, layout.row_bytes));
    for (std::size_t i = 0; i < row.size(); ++i) {
      const int left =
          i >= layout.pixel_bytes ? static_cast<unsigned char>(row[i - layout.pixel_bytes]) : 0;
      const int up = static_cast<unsigned char>(previous[i]);
      const int upper_left = i >= layout.pixel_bytes
                                 ? static_cast<unsigned char>(previous[i - layout.pixel_bytes])
                                 : 0;
      int add = 0;
      switch (tag) {
        case 0:
          break;
        case 1:
          add = left;
          break;
        case 2:
          add = up;
          break;
        case 3:
          // Integer division floors the average of left and up.
          add = (left + up) / 2;
          break;
        // Paeth prediction: on a tie, left wins over up, and up over upper-left.
        case 4: {
          const int estimate = left + up - upper_left;
          const int to_left = std::abs(estimate - left);
          const int to_up = std::abs(estimate - up);
          const int to_upper_left = std::abs(estimate - upper_left);
          add = to_left <= to_up && to_left <= to_upper_left ? left
                : to_up <= to_upper_left                     ? up
                                                             : upper_left;
          break;
        }
        default:
          corrupt("PNG predictor", "unknown row filter " + std::to_string(tag));
      }
      // The sum wraps modulo 256 through the cast.
      row[i] = static_cast<char>(static_cast<unsigned char>(row[i]) + add);
    }
    out += row;
    std::copy(row.begin(), row.end(), previous.begin());
  }
  return out;
}

// TIFF predictor 2: each component is stored as the difference to the same component
// of the pixel on its left.
std::string tiff_predictor(std::string data, const PredictorLayout& layout) {
  // Only complete rows are undone; a trailing partial row is left as stored.
  const std::size_t bits = layout.bits_per_component;
  const std::size_t components = layout.row_bytes * 8 / bits;  // includes any padding slots
  for (std::size_t start = 0; start + layout.row_bytes <= data.size(); start += layout.row_bytes) {
    auto* row = reinterpret_cast<unsigned char*>(data.data() + start);
    auto get = [&](std::size_t index) -> unsigned {
      if (bits == 16) return static_cast<unsigned>(row[2 * index] << 8 | row[2 * index + 1]);
      if (bits == 8) return row[index];
      const std::size_t bit = index * bits;
      // Sub-byte components are packed from the most significant bit of each byte.
      return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    };
    auto set = [&](std::size_t index, unsigned value) {
      if (bits == 16) {
        row[2 * index] = static_cast<unsigned char>(value >> 8);
        row[2 * index + 1] = static_cast<unsigned char>(value);
        return;
      }
      if (bits == 8) {
        row[index] = static_cast<unsigned char>(value);
        return;
      }
      const std::size_t bit = index * bits;
      const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
      const unsigned mask = ((1u << bits) - 1) << shift;
      row[bit / 8] = static_cast<unsigned char>((row[bit / 8] & ~mask) | ((value << shift) & mask));
    };
    // Sums wrap modulo 2^bits, as the differences were taken.
    const unsigned modulus_mask = bits == 16 ? 0xFFFFu : (1u << bits) - 1;
    // Starting at `colors` skips the first pixel, which has no left neighbour. With 3 colours of 8
    // bits, each byte gets the byte three places before it added.
    for (std::size_t i = layout.colors; i < components; ++i) {
      set(i, (get(i) + get(i - layout.colors)) & modulus_mask);
    }
  }
  return data;
}

// Predictor 1, the default, leaves the data as it is. 2 selects TIFF and 10 to 15 select PNG; the
// layout is checked only in those cases, and any other value throws.
std::string apply_predictor(std::string data, const PdfDictionary* parameters,
                            std::uint64_t limit) {
  const std::int64_t predictor = integer_parameter(parameters, "Predictor", 1);
  if (predictor == 1) return data;
  const PredictorLayout layout = predictor_layout(parameters, limit);
  if (predictor == 2) return tiff_predictor(std::move(data), layout);
  if (predictor >= 10 && predictor <= 15) return png_predictor(data, layout);
  throw Error::malformed("unknown predictor " + std::to_string(predictor));
}

std::string decode_stage(std::string_view data, const FilterStage& stage, StageBound bound) {
  const std::uint64_t limit = bound.limit;
  const std::string& name = stage.name;
  // The abbreviated names are accepted alongside the full ones.
  if (name == "FlateDecode" || name == "Fl") {
    return apply_predictor(flate(data, bound), stage.parameters, limit);
  }
  if (name == "LZWDecode" || name == "LZW") {
    return apply_predictor(lzw(data, integer_parameter(stage.parameters, "EarlyChange", 1), bound),
                           stage.parameters, limit);
  }
  if (name == "ASCIIHexDecode" || name == "AHx") return ascii_hex(data, bound);
  if (name == "ASCII85Decode" || name == "A85") return ascii85(data, bound);
  if (name == "RunLengthDecode" || name == "RL") return run_length(data, bound);
  // Image codecs throw NotDecodable, which callers take as the cue to use the raw data.
  if (name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "CCITTFaxDecode" ||
      name == "CCF" || name == "JBIG2Decode") {
    throw Error(ErrorKind::NotDecodable, "filter /" + name + " is not decodable");
  }
  if (name == "Crypt") {
    // Only the identity crypt filter is a plain pass-through; named crypt filters
    // belong to the security handler.
    const PdfObject* filter_name =
        stage.parameters != nullptr ? stage.parameters->get("Name") : nullptr;
    // An identity crypt filter is held to the same limit and budget as a stream without filters.
    if (filter_name == nullptr || filter_name->is_name("Identity")) {
      if (data.size() > limit) throw Error::decode_limit(limit);
      if (bound.budget != nullptr) bound.budget->charge(data.size());
      return std::string(data);
    }
    throw Error(ErrorKind::NotDecodable,
                "filter /Crypt with a named crypt filter is not decodable");
  }
  // Any other name is refused as Malformed.
  throw Error::malformed("unknown filter /" + name);
}

// The value itself, or the object a reference names; none for a dangling reference.
const PdfObject* follow(const PdfObject* value, const ObjectTable& objects) {
  if (value == nullptr) return nullptr;
  if (const PdfObjectId* id = value->reference()) return objects.object(*id);
  return value;
}

}  // namespace

// An absent or null /Filter gives no stages. A single name gives one stage; an array gives one
// stage per element, and each element must be a name after one step of dereferencing.
std::vector<FilterStage> filter_chain(const PdfDictionary& dictionary, const ObjectTable& objects) {
  std::vector<FilterStage> stages;
  const PdfObject* filters = follow(dictionary.get("Filter"), objects);
  if (filters == nullptr || filters->is_null()) return stages;
  const PdfObject* parms = follow(dictionary.get("DecodeParms"), objects);

  // With an array of parameters, each stage takes its own element, and a missing or non-dictionary
  // element gives none. With a single dictionary, every stage gets that same dictionary.
  auto parameters_at = [&](std::size_t index) -> const PdfDictionary* {
    if (parms == nullptr) return nullptr;
    if (const PdfArray* list = parms->array()) {
      const PdfObject* element = index < list->size() ? follow(&(*list)[index], objects) : nullptr;
      return element != nullptr ? element->dictionary() : nullptr;
    }
    return parms->dictionary();
  };

  if (const PdfName* single = filters->name()) {
    stages.push_back(FilterStage{single->bytes, parameters_at(0)});
  } else if (const PdfArray* list = filters->array()) {
    // Checked before any stage is built.
    if (list->size() > MAX_FILTER_STAGES) throw Error::malformed("too many filters on one stream");
    for (std::size_t i = 0; i < list->size(); ++i) {
      const PdfObject* element = follow(&(*list)[i], objects);
      const PdfName* name = element != nullptr ? element->name() : nullptr;
      if (name == nullptr) throw Error::malformed("filter array holds a non-name");
      stages.push_back(FilterStage{name->bytes, parameters_at(i)});
    }
  } else {
    throw Error::malformed("Filter is neither a name nor an array");
  }
  return stages;
}

std::string decode(std::string_view data, const std::vector<FilterStage>& stages,
                   std::uint64_t limit, core::DecodeBudget* budget) {
  // Without filters the stored bytes are copied, under the same limit and charge as a stage's
  // output.
  if (stages.empty()) {
    if (data.size() > limit) throw Error::decode_limit(limit);
    if (budget != nullptr) budget->charge(data.size());
    return std::string(data);
  }
  const StageBound bound{limit, budget};
  std::string current = decode_stage(data, stages.front(), bound);
  for (std::size_t i = 1; i < stages.size(); ++i) current = decode_stage(current, stages[i], bound);
  return current;
}

namespace {

// The stream's stages as its data needs them: a decrypted stream's own Crypt filter has
// been applied already, and one that failed to decrypt cannot be decoded at all.
std::vector<FilterStage> stages_to_apply(const PdfStream& stream, const ObjectTable& objects) {
  // Decrypted streams drop every Crypt stage; Undecryptable ones throw Malformed before anything
  // is decoded.
  std::vector<FilterStage> stages = filter_chain(stream.dictionary(), objects);
  switch (stream.crypt_state()) {
    case StreamCryptState::AsStored:
      break;
    case StreamCryptState::Decrypted:
      std::erase_if(stages, [](const FilterStage& stage) { return stage.name == "Crypt"; });
      break;
    case StreamCryptState::Undecryptable:
      throw Error::malformed("stream data could not be decrypted");
  }
  return stages;
}

}  // namespace

std::string decode_stream(const PdfStream& stream, const ObjectTable& objects, std::uint64_t limit,
                          core::DecodeBudget* budget) {
  return decode(stream.raw_data(), stages_to_apply(stream, objects), limit, budget);
}

std::shared_ptr<const std::string> decode_repeatable_stream(const PdfStream& stream,
                                                            const ObjectTable& objects,
                                                            std::uint64_t limit,
                                                            core::DecodeBudget* budget) {
  const std::vector<FilterStage> stages = stages_to_apply(stream, objects);
  const std::string_view stored = stream.raw_data();
  // Only a single stage named exactly "FlateDecode", without parameters, on stored data of at
  // least MIN_STORED_SIZE bytes takes part in the process-wide cache.
  const bool repeatable = stages.size() == 1 && stages.front().name == "FlateDecode" &&
                          stages.front().parameters == nullptr &&
                          stored.size() >= RepeatedStreamCache::MIN_STORED_SIZE;
  RepeatedStreamCache& cache = RepeatedStreamCache::process();
  if (repeatable) {
    // Taken only where decoding would succeed here too, and charged as decoding charges
    // its output; over this call's bounds, decoding again fails as it must.
    if (std::shared_ptr<const std::string> kept = cache.find(stored);
        kept != nullptr && kept->size() <= limit &&
        (budget == nullptr || kept->size() <= budget->limit() - budget->used())) {
      if (budget != nullptr) budget->charge(kept->size());
      return kept;
    }
  }
  // Reached on a miss, or when the kept data is over this call's bounds; the full decode then
  // applies the limit and budget itself.
  auto decoded = std::make_shared<const std::string>(decode(stored, stages, limit, budget));
  if (repeatable) cache.keep(stored, decoded);
  return decoded;
}

std::string decode_stream_until(const PdfStream& stream, const ObjectTable& objects,
                                std::string_view filter, std::uint64_t limit,
                                core::DecodeBudget* budget) {
  // Decoding stops before the first stage whose name matches exactly, so an abbreviated name does
  // not match a full one. When no stage matches, the whole chain is decoded; when the first one
  // matches, the stored bytes are returned under the limit and charge.
  std::vector<FilterStage> stages = stages_to_apply(stream, objects);
  const auto stop = std::find_if(stages.begin(), stages.end(),
                                 [&](const FilterStage& stage) { return stage.name == filter; });
  stages.erase(stop, stages.end());
  return decode(stream.raw_data(), stages, limit, budget);
}

}  // namespace corvane::pdf
