// NSManagedObjectModel+HVFoundation.cpp
#include <HVCoreDataKit/NSManagedObjectModel+HVFoundation.h>

#include <HVBase/NSKeyedUnarchiver+HVBase.h>

#include <CoreData/NSManagedObjectModel.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSPathUtilities.h>

namespace {
NSString* const kModelUnionException = NSString::constantString("Model Union Exception");
NSString* const kArchiveExtension = NSString::constantString("momarchive");
} // namespace

namespace hv {

Ref<NSManagedObjectModel> modelFromArchivePath(NSString* path)
{
    Ref<NSData> data = path ? NSData::dataWithContentsOfFile(path) : nullptr;
    if (!data)
        return nullptr;
    Ref<NSObject> model = hv_unarchiveObjectWithData(data, nullptr);
    if (!model)
        return nullptr;
    if (!dyn_cast<NSManagedObjectModel>(model.get()))
        NSException::raise(kModelUnionException, "[model isKindOfClass:[NSManagedObjectModel class]]");
    return Ref<NSManagedObjectModel>(cast<NSManagedObjectModel>(model.get()));
}

Ref<NSManagedObjectModel> modelFromDefaultArchive()
{
    Ref<NSArray> archives = NSBundle::mainBundle()->pathsForResourcesOfType(kArchiveExtension, nullptr);
    if (!archives || !archives->count())
        return nullptr;
    if (archives->count() > 1)
        NSException::raise(kModelUnionException, "archives.count <= 1");
    return modelFromArchivePath(cast<NSString>(archives->objectAtIndex(0)));
}

bool archiveModelToFilePath(NSManagedObjectModel* model, NSString* path)
{
    Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(model);
    Ref<NSString> target = path->pathExtension()->isEqual(kArchiveExtension) ? Ref<NSString>(path) : path->stringByAppendingPathExtension(kArchiveExtension);
    Ref<NSError> error;
    if (!data || !data->writeToFile(target, NSDataWritingAtomic, &error)) {
        NSLog("%@", error.get());
        return false;
    }
    return true;
}

Ref<NSManagedObjectModel> modelForClass(Class)
{
    if (Ref<NSManagedObjectModel> model = modelFromDefaultArchive())
        return model;
    return NSManagedObjectModel::mergedModelFromBundles(nullptr);
}

} // namespace hv
