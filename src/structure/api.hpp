#pragma once

// The logical-structure area decides what the catalog and its structure tree say about
// tagging: role map, element relations, tables, alternative texts and languages, and
// which rules those facts fail. It trusts the reader's object table, read through
// bounded resolution, and the profile's feature demand.
#include "structure/document_features.hpp"
#include "structure/feature_demand.hpp"
#include "structure/structure_rules.hpp"
