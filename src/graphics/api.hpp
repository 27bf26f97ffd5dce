#pragma once

// The graphics area decides whether what the pages paint with, graphics states,
// transparency, halftones, images (JPEG 2000 included) and form XObjects, stays within
// the profile. It trusts the graphics processor's record of what was used and reads image
// data no further than the JPEG 2000 headers.
#include "graphics/graphics_state.hpp"
#include "graphics/graphics_use.hpp"
#include "graphics/jpeg2000.hpp"
#include "graphics/rule_rows.hpp"
#include "graphics/rules.hpp"
#include "graphics/xobject.hpp"
