// NSManagedObjectModel+HVFoundation.h: models kept as keyed archives with
// the extension "momarchive" (the platform category HVFoundation).
#pragma once

#include <Foundation/NSString.h>

class NSManagedObjectModel;

namespace hv {

// The model archived in the file; nil when nothing decodes. Another root
// object raises "Model Union Exception".
Ref<NSManagedObjectModel> modelFromArchivePath(NSString* path);
// The main bundle's one "momarchive" resource; nil without one, and more
// than one raises "Model Union Exception".
Ref<NSManagedObjectModel> modelFromDefaultArchive();
// Writes the archive atomically, adding the extension when missing.
bool archiveModelToFilePath(NSManagedObjectModel* model, NSString* path);
// The default archive's model, else the model merged from the bundle.
Ref<NSManagedObjectModel> modelForClass(Class cls);

} // namespace hv
