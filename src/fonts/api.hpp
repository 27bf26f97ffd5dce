#pragma once

// The font area's surface for the engine: the font inspection over the fonts content
// used, the CMaps, and the rules that read the inspection's findings. It trusts the
// content's record of the fonts in use and bounds everything it reads itself.
#include "fonts/cmap.hpp"
#include "fonts/font_embedding.hpp"
#include "fonts/font_rules.hpp"
#include "fonts/font_use.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "fonts/rule_rows.hpp"
#include "fonts/unicode_names.hpp"
