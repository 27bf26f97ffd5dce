#pragma once

// The interactive area decides what a document's annotations, interactive forms, actions,
// outlines and file specifications say about conformance, and which rules those facts fail.
// It trusts the reader's object table read through bounded resolution, the content
// executor's summaries of appearance streams and the structure area's lookups.
#include "interactive/actions.hpp"
#include "interactive/annotations.hpp"
#include "interactive/forms.hpp"
#include "interactive/rule_rows.hpp"
#include "interactive/xfa.hpp"
