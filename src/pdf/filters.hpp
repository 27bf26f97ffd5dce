#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/decode_budget.hpp"
#include "pdf/object.hpp"
#include "pdf/object_table.hpp"

namespace corvane::pdf {

// One stage of a filter chain: the filter's name and its decode parameters (none when
// the stream gives no dictionary for this stage).
struct FilterStage {
  std::string name;
  const PdfDictionary* parameters = nullptr;
};

// The stages of a stream's Filter, each paired by position with DecodeParms. One level
// of indirection is followed through `objects` for Filter, DecodeParms and their
// elements. Throws Error (Malformed) for values of the wrong type.
std::vector<FilterStage> filter_chain(const PdfDictionary& dictionary, const ObjectTable& objects);

// Runs `data` through `stages` in order. Every stage's output is bounded by `limit`:
// a larger result throws Error (DecodeLimit) rather than allocating it. Image codecs
// throw Error (NotDecodable); corrupt data and unknown filters throw Error (Malformed).
// Every byte a stage produces, until it fails, is drawn from `budget` when there is one
// (which throws PdfError, TotalDecodedStreamLimit).
std::string decode(std::string_view data, const std::vector<FilterStage>& stages,
                   std::uint64_t limit, core::DecodeBudget* budget = nullptr);

// Decodes a stream's raw data through its own filter chain. A decrypted stream skips its
// Crypt filter, which decryption has applied; one that failed to decrypt throws Error
// (Malformed).
std::string decode_stream(const PdfStream& stream, const ObjectTable& objects, std::uint64_t limit,
                          core::DecodeBudget* budget = nullptr);

// As decode_stream, for a stream that other files validated in this process may carry
// byte for byte (an ICC profile): a single parameterless Flate stage over large data is
// looked up in, and kept in, RepeatedStreamCache. The result, the budget charged and
// every error are those of decode_stream.
std::shared_ptr<const std::string> decode_repeatable_stream(const PdfStream& stream,
                                                            const ObjectTable& objects,
                                                            std::uint64_t limit,
                                                            core::DecodeBudget* budget = nullptr);

// As decode_stream, stopping before the first stage named `filter`: the data as that
// filter would receive it (all stages applied when there is none).
std::string decode_stream_until(const PdfStream& stream, const ObjectTable& objects,
                                std::string_view filter, std::uint64_t limit,
                                core::DecodeBudget* budget = nullptr);

}  // namespace corvane::pdf
