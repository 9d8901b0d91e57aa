// HVBaseFunctions.h: pairwise enumeration of two collections, gzip file
// expansion and the HTTP method check. Stateless; any thread.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSURL.h>

#include <functional>

using HVParallelEnumerationBlock = std::function<void(NSObject* elementA, NSObject* elementB, bool* stop)>;

// Calls the block with each element of collectionA (in its own order) and
// the element of arrayB at the same position, until it sets *stop. Elements
// of collectionA past the end of arrayB are skipped; a nil block does
// nothing.
void HVEnumerateCollectionsInParallel(NSObject* collectionA, NSArray* arrayB, const HVParallelEnumerationBlock& block);

// Writes the uncompressed bytes of the gzip file at source to destination
// (created or truncated). A plain file is copied unchanged. YES only when
// both files opened and every byte was read and written.
bool HVGunzipFile(NSURL* source, NSURL* destination);

// YES for exactly "GET", "POST", "PUT" and "DELETE".
bool HVIsValidHTTPMethod(NSString* method);
