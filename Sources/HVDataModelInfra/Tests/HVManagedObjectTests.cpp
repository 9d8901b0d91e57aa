// HVManagedObjectTests.cpp: the base class over a small model of its own:
// folding chosen relationships into a blob and back, and a class without a
// description.
#include <HVDataModelInfra/HVManagedObject.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <Testing/Strings.h>

#include <CoreData/CoreData.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

namespace {

// A holder whose "detail" (to-one, inverse Detail.holder) is folded into
// "detailBlob"; "note" (to-one Detail, no inverse) is not folded.
class FoldingHolder : public HVManagedObject {
    OBJC_CLASS(FoldingHolder, HVManagedObject)
public:
    Ref<NSSet> denormalizedRelationshipKeys() const override { return NSSet::setWithObject(NSSTR("detail")); }
    Ref<NSString> dataBlobKeyForDenormalizedRelationships() const override { return NSSTR("detailBlob"); }
};

class Detail : public HVManagedObject {
    OBJC_CLASS(Detail, HVManagedObject)
};

Ref<NSAttributeDescription> attribute(const char* name, NSAttributeType type)
{
    Ref<NSAttributeDescription> attribute = make<NSAttributeDescription>();
    attribute->setName(ns(name));
    attribute->setAttributeType(type);
    return attribute;
}

Ref<NSRelationshipDescription> toOne(const char* name, NSEntityDescription* destination)
{
    Ref<NSRelationshipDescription> relationship = make<NSRelationshipDescription>();
    relationship->setName(ns(name));
    relationship->setDestinationEntity(destination);
    relationship->setMaxCount(1);
    return relationship;
}

Ref<NSManagedObjectModel> makeModel()
{
    Ref<NSEntityDescription> holder = make<NSEntityDescription>();
    holder->setName(NSSTR("Holder"));
    holder->setManagedObjectClassName(NSSTR("FoldingHolder"));
    Ref<NSEntityDescription> detail = make<NSEntityDescription>();
    detail->setName(NSSTR("Detail"));
    detail->setManagedObjectClassName(NSSTR("Detail"));
    Ref<NSRelationshipDescription> folded = toOne("detail", detail);
    Ref<NSRelationshipDescription> back = toOne("holder", holder);
    folded->setInverseRelationship(back);
    back->setInverseRelationship(folded);
    holder->setProperties(NSArray::arrayWithObjects({ attribute("name", NSStringAttributeType).get(), attribute("detailBlob", NSBinaryDataAttributeType).get(),
        folded.get(), toOne("note", detail).get() }));
    detail->setProperties(NSArray::arrayWithObjects({ attribute("text", NSStringAttributeType).get(), attribute("rank", NSInteger32AttributeType).get(), back.get() }));
    Ref<NSManagedObjectModel> model = make<NSManagedObjectModel>();
    model->setEntities(NSArray::arrayWithObjects({ holder.get(), detail.get() }));
    return model;
}

class HVManagedObjectTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        Ref<NSString> library = cast<NSString>(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true)->objectAtIndex(0));
        NSFileManager::defaultManager()->createDirectoryAtPath(library, true, nullptr, nullptr);
        Ref<NSURL> url = NSURL::fileURLWithPath(library->stringByAppendingPathComponent(NSProcessInfo::processInfo()->globallyUniqueString()));
        coordinator = make<NSPersistentStoreCoordinator>(makeModel());
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, nullptr, nullptr));
        context = freshContext();
    }
    void TearDown() override
    {
        HVManagedObject::setDenormalizationEnabled(false);
        SoftAssertCapture::TearDown();
    }
    Ref<NSManagedObjectContext> freshContext()
    {
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }
    Ref<NSManagedObject> insert(NSManagedObjectContext* into, const char* entity) { return NSEntityDescription::insertNewObjectForEntityForName(ns(entity), into); }
    void save(NSManagedObjectContext* what)
    {
        Ref<NSError> error;
        EXPECT_TRUE(what->save(&error)) << str(error);
    }
    // A holder with a detail of the given text, saved; the holder's ID.
    Ref<NSManagedObjectID> saveHolderWithDetail(const char* text)
    {
        Ref<NSManagedObject> holder = insert(context, "Holder");
        Ref<NSManagedObject> detail = insert(context, "Detail");
        if (text)
            detail->setValueForKey(ns(text), NSSTR("text"));
        holder->setValueForKey(detail, NSSTR("detail"));
        save(context);
        return holder->objectID();
    }
    size_t detailCount(NSManagedObjectContext* in)
    {
        return in->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName(NSSTR("Detail")), nullptr);
    }

    Ref<NSPersistentStoreCoordinator> coordinator;
    Ref<NSManagedObjectContext> context;
};

} // namespace

OBJC_REGISTER_CLASS(FoldingHolder)
OBJC_REGISTER_CLASS(Detail)

TEST_F(HVManagedObjectTest, WithTheSwitchOffNothingIsFolded)
{
    Ref<NSManagedObjectID> holderID = saveHolderWithDetail("kept");
    Ref<NSManagedObjectContext> reader = freshContext();
    Ref<NSManagedObject> read = reader->existingObjectWithID(holderID, nullptr);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->valueForKey(NSSTR("detailBlob")));
    auto* detail = dyn_cast<NSManagedObject>(read->valueForKey(NSSTR("detail")).get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(str(detail->valueForKey(NSSTR("text"))), "kept");
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVManagedObjectTest, FoldsOnSaveAndUnfoldsAfterAFetch)
{
    HVManagedObject::setDenormalizationEnabled(true);
    Ref<NSManagedObjectID> holderID = saveHolderWithDetail("folded");
    Ref<NSManagedObjectContext> reader = freshContext();
    EXPECT_EQ(detailCount(reader), 0u);
    Ref<NSManagedObject> read = reader->existingObjectWithID(holderID, nullptr);
    ASSERT_TRUE(read);
    read->valueForKey(NSSTR("name"));
    auto* holder = cast<FoldingHolder>(read.get());
    auto* detail = dyn_cast<NSManagedObject>(read->valueForKey(NSSTR("detail")).get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(str(detail->valueForKey(NSSTR("text"))), "folded");
    EXPECT_FALSE(holder->relationshipsDenormalized());
    EXPECT_FALSE(read->valueForKey(NSSTR("detailBlob")));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVManagedObjectTest, AnEmptyRelatedObjectLeavesNoBlobAndIsDeleted)
{
    HVManagedObject::setDenormalizationEnabled(true);
    Ref<NSManagedObjectID> holderID = saveHolderWithDetail(nullptr);
    Ref<NSManagedObjectContext> reader = freshContext();
    EXPECT_EQ(detailCount(reader), 0u);
    Ref<NSManagedObject> read = reader->existingObjectWithID(holderID, nullptr);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->valueForKey(NSSTR("detailBlob")));
    EXPECT_FALSE(read->valueForKey(NSSTR("detail")));
}

TEST_F(HVManagedObjectTest, AClassWithoutADescriptionReportsItsMissingEntityName)
{
    Class base = HVManagedObject::classObject();
    EXPECT_FALSE(objc_msgSendClass(base, sel_registerName("entityName")));
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "HVManagedObject should override +entityName" }));
    EXPECT_FALSE(objc_msgSendClass(base, sel_registerName("graphQLTypeName")));
    EXPECT_FALSE(objc_msgSendClass(base, sel_registerName("graphQLEntityDeduplicationKey")));
}
