#pragma once

// The raw syntax area's surface for the engine: the header, the raw scan, the syntax pass,
// stream safety and the rules that read them. It trusts nothing but the input bytes and
// the reader's object table.
#include "syntax/header.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/rule_rows.hpp"
#include "syntax/safety_rules.hpp"
#include "syntax/stream_safety.hpp"
#include "syntax/syntax.hpp"
