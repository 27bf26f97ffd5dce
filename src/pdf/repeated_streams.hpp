#pragma once

// Decoded streams that files validated one after another in this process carry byte for
// byte. The cache trusts nothing but an exact match of the stored bytes: it never
// matches by hash or size alone, and holds only what a decode returned in full.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::pdf {

// An output intent's ICC profile, often several hundred kilobytes, is the same in every
// file one workflow writes: a batch from it inflates the profile once rather than once a
// file. The few most recent large decodes are kept, least recently used first to go.
class RepeatedStreamCache {
 public:
  // Stored data shorter than this inflates faster than it is worth keeping.
  static constexpr std::size_t MIN_STORED_SIZE = 32 * 1024;
  // Stored and decoded bytes kept in all; a larger pair is not kept.
  static constexpr std::size_t CAPACITY = 8 * 1024 * 1024;
  static constexpr std::size_t MAX_ENTRIES = 4;

  // The one cache of this process, shared by every thread.
  static RepeatedStreamCache& process();

  // The decoded data kept for exactly these stored bytes, or none.
  std::shared_ptr<const std::string> find(std::string_view stored);
  void keep(std::string_view stored, std::shared_ptr<const std::string> decoded);

 private:
  struct Entry {
    std::string stored;
    std::shared_ptr<const std::string> decoded;
    std::uint64_t last_use = 0;
    std::size_t weight() const { return stored.size() + decoded->size(); }
  };

  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

}  // namespace corvane::pdf
