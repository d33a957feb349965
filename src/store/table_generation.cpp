// The generation of the record tables: what lets a command keep an index of them.
#include "store/config_store.h"
#include "store/store_backend.h"

namespace {

uint64_t generation = 0;

}  // namespace

uint64_t table_generation() { return generation; }

void tables_changed() { ++generation; }
