#pragma once

// The content area runs the pages' content streams, tells the other areas' processors what
// the content does, and decides whether its syntax stays within the profile's limits. It
// trusts the reader's decoding and operation decoder, both bounded by the run's limits, and
// the structure facts handed to it.
#include "content/decode_cache.hpp"
#include "content/events.hpp"
#include "content/executor.hpp"
#include "content/summary.hpp"
