// NSManagedObjectModel+HVFoundationTests.cpp
#include "HVCoreDataKitTestSupport.h"

#include <HVCoreDataKit/NSManagedObjectModel+HVFoundation.h>

#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSPathUtilities.h>

#include <gtest/gtest.h>

using namespace hvcoredata_test;

namespace {

TEST(NSManagedObjectModelHVFoundation, ArchivesRoundTripUnderTheirExtension)
{
    Ref<NSManagedObjectModel> model = makeModel();
    Ref<NSString> directory = freshDirectory()->path();
    ASSERT_TRUE(hv::archiveModelToFilePath(model, directory->stringByAppendingPathComponent(NSSTR("Model"))));
    Ref<NSString> path = directory->stringByAppendingPathComponent(NSSTR("Model.momarchive"));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(path));
    Ref<NSManagedObjectModel> read = hv::modelFromArchivePath(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(model));
    EXPECT_TRUE(read->entityNamed(NSSTR("User"))->isKindOfEntity(read->entityNamed(NSSTR("Actor"))));

    EXPECT_FALSE(hv::modelFromArchivePath(directory->stringByAppendingPathComponent(NSSTR("missing.momarchive"))));
    Ref<NSString> other = directory->stringByAppendingPathComponent(NSSTR("Other.momarchive"));
    ASSERT_TRUE(NSKeyedArchiver::archivedDataWithRootObject(NSSTR("not a model"))->writeToFile(other, true));
    EXPECT_THROW(hv::modelFromArchivePath(other), ObjCException);
}

} // namespace
