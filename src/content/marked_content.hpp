#pragma once

// The marked-content sequences open while content runs. The interpreter keeps them; the
// processors read them with every event to learn what the content is nested in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace corvane::content {

// One open marked-content sequence with what it and every sequence around it say, so
// that each question about the open sequences is answered in constant time.
struct MarkedContent {
  std::optional<std::int64_t> mcid;
  bool actual_text_present = false;
  bool lang_present = false;
  bool is_artifact = false;
  bool is_tagged_content = false;
  // Over this sequence and those enclosing it:
  std::optional<std::int64_t> innermost_mcid;
  bool any_actual_text = false;
  bool any_lang = false;
  bool any_artifact = false;
  bool any_tagged = false;
  bool any_language_covered = false;
};

// The open sequences of one page. Content run on behalf of another stream (a form, a
// pattern, a glyph) sees the sequences open at its invocation but cannot close them, and
// what it leaves open is closed when it returns.
class MarkedContentStack {
 public:
  const MarkedContent* top() const { return entries_.empty() ? nullptr : &entries_.back(); }
  void push(MarkedContent entry) {
    if (const MarkedContent* outer = top()) {
      if (!entry.innermost_mcid) entry.innermost_mcid = outer->innermost_mcid;
      entry.any_actual_text = entry.any_actual_text || outer->any_actual_text;
      entry.any_lang = entry.any_lang || outer->any_lang;
      entry.any_artifact = entry.any_artifact || outer->any_artifact;
      entry.any_tagged = entry.any_tagged || outer->any_tagged;
      entry.any_language_covered = entry.any_language_covered || outer->any_language_covered;
    }
    entries_.push_back(entry);
  }
  void pop() {
    if (entries_.size() > floor_) entries_.pop_back();
  }
  bool any_artifact() const { return top() != nullptr && top()->any_artifact; }
  bool any_tagged() const { return top() != nullptr && top()->any_tagged; }
  bool any_lang() const { return top() != nullptr && top()->any_lang; }
  bool any_actual_text() const { return top() != nullptr && top()->any_actual_text; }
  bool any_language_covered() const { return top() != nullptr && top()->any_language_covered; }
  std::optional<std::int64_t> innermost_mcid() const {
    return top() == nullptr ? std::nullopt : top()->innermost_mcid;
  }
  auto signature() const {
    return std::make_tuple(innermost_mcid(), any_actual_text(), any_lang(), any_artifact(),
                           any_tagged(), any_language_covered());
  }

  // Raises the floor to the current top for the lifetime of the guard.
  class Nested {
   public:
    explicit Nested(MarkedContentStack& stack)
        : stack_(stack), size_(stack.entries_.size()), floor_(stack.floor_) {
      stack.floor_ = size_;
    }
    ~Nested() {
      stack_.entries_.resize(size_);
      stack_.floor_ = floor_;
    }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

   private:
    MarkedContentStack& stack_;
    std::size_t size_;
    std::size_t floor_;
  };

 private:
  std::vector<MarkedContent> entries_;
  std::size_t floor_ = 0;
};

}  // namespace corvane::content
