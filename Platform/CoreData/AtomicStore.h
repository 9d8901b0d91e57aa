// AtomicStore.h: the in-memory store and the binary store, which keeps the
// same rows in memory and writes them whole to its file, atomically, at
// each save.
#pragma once

#include "StoreBackend.h"

#include <map>
#include <memory>
#include <unordered_map>

namespace coredata {

std::unique_ptr<StoreBackend> makeInMemoryStore();
std::unique_ptr<StoreBackend> makeBinaryStore(NSURL* url);
// The metadata of a binary store file.
Ref<NSDictionary> binaryStoreMetadata(NSURL* url, Ref<NSError>* error);

} // namespace coredata
