#pragma once

// The colour area's surface for the engine: whether the colour a document paints with is
// defined device-independently, through ICC profiles, output intents and consistent spot
// colours. It trusts the interpreter's account of the colour spaces selected and the
// normalized document's reading of the output intents.
#include "colour/colour_use.hpp"
#include "colour/icc_based.hpp"
#include "colour/rule_rows.hpp"
#include "colour/rules.hpp"
