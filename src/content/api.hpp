#pragma once

// The content area decides what the pages' content streams use and whether their syntax,
// tagging and language meet the profile. It trusts the reader's decoding and operation
// decoder, both bounded by the run's limits, and the structure facts handed to it.
#include "content/decode_cache.hpp"
#include "content/events.hpp"
#include "content/executor.hpp"
#include "content/rule_rows.hpp"
#include "content/rules.hpp"
#include "content/summary.hpp"
