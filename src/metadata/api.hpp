#pragma once

// The metadata area's surface for the engine: the parsed XMP facts and the rules that read
// them. It trusts only the bounded XML parser's view of the packet.
#include "metadata/info_consistency.hpp"
#include "metadata/rule_rows.hpp"
#include "metadata/xmp_property.hpp"
#include "metadata/xmp_rules.hpp"
