#pragma once

// The logical-structure area's surface for the engine: which document features a profile
// asks to inspect.
#include "structure/feature_demand.hpp"
