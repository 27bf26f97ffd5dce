#pragma once

// The logical-structure area decides what the catalog and its structure tree say about
// tagging, languages and the document-level features PDF/A and PDF/UA restrict, and which
// rules those facts fail. It trusts the reader's object table, read through bounded
// resolution, the profile's feature demand and the compliance query handed in for
// embedded files.
#include "structure/document_features.hpp"
#include "structure/embedded_files.hpp"
#include "structure/feature_demand.hpp"
#include "structure/feature_rules.hpp"
#include "structure/marked_content.hpp"
#include "structure/rule_rows.hpp"
#include "structure/structure_rules.hpp"
