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
// The field overrides name the fields the program's queries read by their own index:
// those are kept from a file's first document on (and kept when a file of the former
// layout is converted), where another field's index is made when a query first needs
// it, in the background over a big collection, which a start must not wait for. The
// store logs a field a query needed that is not named here ("A query needs the field
// index …"), to be added.
Expected<std::vector<firestore::IndexDefinition>> documentIndexes();

}  // namespace platform
