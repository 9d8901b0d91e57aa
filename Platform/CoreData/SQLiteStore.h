// SQLiteStore.h: the SQLite store (schema in SQLiteSchema.h). It runs with
// the write-ahead log and synchronous NORMAL, and writes each save in one
// transaction, so a process that dies leaves the last committed save.
#pragma once

#include "StoreBackend.h"

#include <memory>

namespace coredata {

std::unique_ptr<StoreBackend> makeSQLiteStore(NSURL* url);
// The metadata of an SQLite store file, opened read-only.
Ref<NSDictionary> sqliteStoreMetadata(NSURL* url, Ref<NSError>* error);

} // namespace coredata
