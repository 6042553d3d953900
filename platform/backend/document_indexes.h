#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/index_definition.h"

#include <vector>

namespace platform {

// The composite indexes of the document store, in the hosted service's
// index-definition form (document_indexes.cpp): one entry per query shape with
// equality on some fields, then an order (and a limit). Every single field is indexed
// without being declared; a query that no index fits still runs and logs the index
// that would serve it, to be added here. Of the entries that fit a query, the one with
// the most equality fields serves it (one of the same orders without them would fit
// too, and read the whole collection).
Expected<std::vector<firestore::IndexDefinition>> documentIndexes();

}  // namespace platform
