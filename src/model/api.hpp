#pragma once

// The document model's surface for the engine: loading with repairs and retries, the page
// list, where objects sit on it, and the normalized document summary. It trusts the reader's object table and
// answers every lookup through bounded resolution.
#include "model/loading.hpp"
#include "model/page_locations.hpp"
#include "model/page_tree.hpp"
#include "model/pdf_document.hpp"
