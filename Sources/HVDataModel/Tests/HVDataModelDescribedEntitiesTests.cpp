// HVDataModelDescribedEntitiesTests.cpp: entities whose shape and behaviour
// are known from their description, checked by hand-written expectations,
// through the generated classes' typed accessors.
#include "HVDataModelTestSupport.h"

#include <HVDataModel/HVAdAccount.h>
#include <HVDataModel/HVAlbum.h>
#include <HVDataModel/HVDigitalGoodFeedUnitItem.h>
#include <HVDataModel/HVFeedbackContext.h>
#include <HVDataModel/HVComment.h>
#include <HVDataModel/HVFocusedPhoto.h>
#include <HVDataModel/HVFriendsNearbyFeedUnit.h>
#include <HVDataModel/HVGroup.h>
#include <HVDataModel/HVGroupStoriesEdge.h>
#include <HVDataModel/HVNotification.h>
#include <HVDataModel/HVPage.h>
#include <HVDataModel/HVPerson.h>
#include <HVDataModel/HVPhoto.h>
#include <HVDataModel/HVPrivacyOption.h>
#include <HVDataModel/HVSponsoredData.h>
#include <HVDataModel/HVUnknownMedia.h>
#include <HVDataModel/HVUnknownMediaSet.h>
#include <HVDataModel/HVUnknownNode.h>
#include <HVDataModel/HVUnknownProfile.h>
#include <HVDataModel/HVVect2.h>
#include <HVGraphQL/HVGraphQLEntityDeduplicationKey.h>
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>

#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

using namespace hvdatamodel_test;

namespace {

NSEntityDescription* entityNamed(const char* name)
{
    return cast<NSEntityDescription>(generatedModel()->entitiesByName()->objectForKey(ns(name)));
}

template<class T>
Ref<T> insertNew(NSManagedObjectContext* context)
{
    Ref<T> object = T::insertInManagedObjectContext(context);
    EXPECT_TRUE(object);
    return object;
}

std::vector<std::string> sortedStrings(NSSet* set)
{
    std::vector<std::string> strings;
    for (NSObject* each : *set)
        strings.push_back(str(each));
    std::sort(strings.begin(), strings.end());
    return strings;
}

bool contains(NSObject* collection, NSObject* object)
{
    auto* set = dyn_cast<NSSet>(collection);
    return set && set->containsObject(object);
}

// Keeps the keys it was told of.
class ChangeRecorder : public NSObject {
    OBJC_CLASS(ChangeRecorder, NSObject)
public:
    void observeValueForKeyPath(NSString* keyPath, NSObject*, NSDictionary*, void*) override { keys.push_back(str(keyPath)); }
    std::vector<std::string> keys;
};

class HVDataModelDescribedEntitiesTest : public StoreTest {
protected:
    void SetUp() override
    {
        generatedModel();
        StoreTest::SetUp();
    }
};

} // namespace

OBJC_REGISTER_CLASS(ChangeRecorder)

TEST(HVDataModelDescribedModelTest, EntitiesStateTheirKeysTypeNamesAndUserInfo)
{
    generatedModel();
    Ref<HVGraphQLEntityDeduplicationKey> adAccount = HVAdAccount::graphQLEntityDeduplicationKey();
    ASSERT_TRUE(adAccount);
    EXPECT_EQ(str(adAccount->entityName()), "AdAccount");
    EXPECT_EQ(str(adAccount->entityKey()), "graphQLID");
    EXPECT_EQ(str(adAccount->responseKeyPath()), "id");
    EXPECT_TRUE(adAccount->isEqual(_HVAdAccount::graphQLEntityDeduplicationKey().get()));
    EXPECT_EQ(str(HVAdAccount::primaryKeyKeyPath()), "graphQLID");

    // Inherited from ItemListFeedUnit, with the sub-entity's own name.
    Ref<HVGraphQLEntityDeduplicationKey> nearby = HVFriendsNearbyFeedUnit::graphQLEntityDeduplicationKey();
    ASSERT_TRUE(nearby);
    EXPECT_EQ(str(nearby->entityName()), "FriendsNearbyFeedUnit");
    EXPECT_EQ(str(nearby->entityKey()), "cacheId");
    EXPECT_EQ(str(nearby->responseKeyPath()), "cache_id");
    EXPECT_EQ(str(HVFriendsNearbyFeedUnit::primaryKeyKeyPath()), "cacheId");

    Ref<HVGraphQLEntityDeduplicationKey> storiesEdge = HVGroupStoriesEdge::graphQLEntityDeduplicationKey();
    ASSERT_TRUE(storiesEdge);
    EXPECT_EQ(str(storiesEdge->entityKey()), "cacheID");
    EXPECT_EQ(str(storiesEdge->responseKeyPath()), "node.story.cacheID");
    EXPECT_FALSE(HVGroupStoriesEdge::primaryKeyKeyPath());

    EXPECT_EQ(str(HVPerson::graphQLTypeName()), "User");
    EXPECT_EQ(str(HVUnknownMedia::graphQLTypeName()), "Media");
    EXPECT_EQ(str(HVUnknownMedia::entityName()), "UnknownMedia");
    EXPECT_FALSE(HVNotification::graphQLTypeName());
    EXPECT_EQ(str(HVNotification::entityName()), "Notification");

    NSDictionary* mediaSet = entityNamed("UnknownMediaSet")->userInfo();
    EXPECT_EQ(str(mediaSet->objectForKey(NSSTR("hv.graphQLType"))), "MediaSet");
    EXPECT_EQ(str(mediaSet->objectForKey(NSSTR("hv.machineProtocols"))), "[\"HVUnknownMediaSetProtocol\",\"_HVQueriedMediaSetFields\"]");
    EXPECT_EQ(str(mediaSet->objectForKey(NSSTR("hv.protocols"))), "[\"HVQueriedMediaSetFields\"]");
    EXPECT_EQ(str(mediaSet->objectForKey(NSSTR("hv.dynamicRelationships"))), "backingMediaset,explicitPlace,implicitPlace,owner");
    EXPECT_EQ(str(mediaSet->objectForKey(NSSTR("hv.dynamicRelationshipType.owner"))), "id<HVQueriedActorFields> ");
    EXPECT_EQ(str(mediaSet->objectForKey(NSSTR("hv.dynamicRelationshipRequiredForwardDeclaration.owner"))), "@protocol HVQueriedActorFields;");
    EXPECT_EQ(str(entityNamed("Media")->userInfo()->objectForKey(NSSTR("mogenerator.customBaseClass"))), "HVManagedObject");
    EXPECT_EQ(entityNamed("Media")->userInfo()->count(), 1u);

    NSDictionary* node = entityNamed("UnknownNode")->userInfo();
    EXPECT_EQ(str(node->objectForKey(NSSTR("hv.dynamicRelationships"))),
        "actionLinks,actors,attachedActionLinks,backingMediaset,eventCreator,eventPlace,explicitPlace,externalUrlOwningProfile,implicitPlace,"
        "openGraphNode,owner,primaryObjectNode,profile,shareable,suggestedPlace,target,to,underlyingAdminCreator,via,with");
    EXPECT_EQ(str(node->objectForKey(NSSTR("hv.dynamicRelationshipType.actors"))), "NSOrderedSet *");
    EXPECT_EQ(str(node->objectForKey(NSSTR("hv.dynamicRelationshipIsPlural.actors"))), "true");
    EXPECT_FALSE(node->objectForKey(NSSTR("hv.dynamicRelationshipRequiredForwardDeclaration.actors")));
}

TEST(HVDataModelDescribedModelTest, UnknownNodeCarriesTheUnionOfNodeFields)
{
    NSEntityDescription* node = entityNamed("UnknownNode");
    size_t attributes = 0;
    size_t relationships = 0;
    size_t cascades = 0;
    size_t images = 0;
    for (NSObject* each : *node->properties()) {
        if (dyn_cast<NSAttributeDescription>(each)) {
            ++attributes;
            continue;
        }
        auto* relationship = cast<NSRelationshipDescription>(each);
        ++relationships;
        cascades += relationship->deleteRule() == NSCascadeDeleteRule;
        images += str(relationship->destinationEntity()->name()) == "Image";
        if (str(relationship->destinationEntity()->name()) == "Image") {
            EXPECT_FALSE(relationship->inverseRelationship());
        }
    }
    EXPECT_EQ(attributes, 124u);
    EXPECT_EQ(relationships, 123u);
    EXPECT_EQ(cascades, 69u + 8u + 24u);
    EXPECT_EQ(images, 24u);
    auto* cacheId = cast<NSAttributeDescription>(node->attributesByName()->objectForKey(NSSTR("cacheId")));
    EXPECT_FALSE(cacheId->isIndexed());
    EXPECT_TRUE(cast<NSAttributeDescription>(node->attributesByName()->objectForKey(NSSTR("graphQLID")))->isIndexed());
    EXPECT_FALSE(cast<NSAttributeDescription>(entityNamed("StreetAddress")->attributesByName()->objectForKey(NSSTR("graphQLID")))->isIndexed());
    EXPECT_EQ(str(cast<NSAttributeDescription>(entityNamed("Person")->attributesByName()->objectForKey(NSSTR("networks")))->valueTransformerName()), "MessagePackValueTransformer");
    EXPECT_EQ(str(cast<NSAttributeDescription>(entityNamed("Notification")->attributesByName()->objectForKey(NSSTR("styledText")))->valueTransformerName()), "HVMessagePackCoderValueTransformer");
}

TEST(HVDataModelDescribedModelTest, ScalarTwinsDependOnTheirAttributes)
{
    struct Case {
        Ref<NSSet> keyPaths;
        std::vector<std::string> expected;
    } cases[] = {
        { HVAlbum::keyPathsForValuesAffectingValueForKey(NSSTR("canUploadValue")), { "canUpload" } },
        { HVAlbum::keyPathsForValuesAffectingValueForKey(NSSTR("canUpload")), {} },
        { HVUnknownNode::keyPathsForValuesAffectingValueForKey(NSSTR("averageStarRatingValue")), { "averageStarRating" } },
        { HVUnknownNode::keyPathsForValuesAffectingValueForKey(NSSTR("cacheIdValue")), {} },
        // Through the parent entity Avatar.
        { HVGroup::keyPathsForValuesAffectingValueForKey(NSSTR("profilePictureIsSilhouetteValue")), { "profilePictureIsSilhouette" } },
    };
    for (const Case& each : cases)
        EXPECT_EQ(sortedStrings(each.keyPaths), each.expected);
}

TEST_F(HVDataModelDescribedEntitiesTest, ScalarAccessorsBoxAndNotify)
{
    Ref<HVAlbum> album = insertNew<HVAlbum>(context());
    EXPECT_FALSE(album->canUploadValue());
    EXPECT_FALSE(album->primitiveCanUploadValue());
    Ref<ChangeRecorder> recorder = make<ChangeRecorder>();
    album->addObserver(recorder, NSSTR("canUpload"), NSKeyValueObservingOptionNew, nullptr);
    album->setCanUploadValue(true);
    EXPECT_TRUE(album->canUpload()->isEqual(NSNumber::numberWithBool(true)));
    EXPECT_TRUE(album->canUploadValue());
    album->setPrimitiveCanUploadValue(false);
    EXPECT_FALSE(album->canUploadValue());
    album->removeObserver(recorder, NSSTR("canUpload"));
    EXPECT_EQ(recorder->keys, (std::vector<std::string> { "canUpload" }));

    Ref<HVUnknownNode> node = insertNew<HVUnknownNode>(context());
    EXPECT_EQ(node->averageStarRatingValue(), 0.0);
    node->setAverageStarRatingValue(4.5);
    EXPECT_TRUE(node->averageStarRating()->isEqual(NSNumber::numberWithDouble(4.5)));
    node->setHeightValue(-3);
    EXPECT_EQ(node->heightValue(), -3);

    // Defaults of the model: Person.isMinor starts YES.
    Ref<HVPerson> person = insertNew<HVPerson>(context());
    EXPECT_TRUE(person->isMinorValue());
}

TEST_F(HVDataModelDescribedEntitiesTest, AttributeSettersNotifyEvenForAnEqualValue)
{
    Ref<HVGroup> group = insertNew<HVGroup>(context());
    group->setName(NSSTR("Climbers"));
    Ref<ChangeRecorder> recorder = make<ChangeRecorder>();
    group->addObserver(recorder, NSSTR("name"), NSKeyValueObservingOptionNew, nullptr);
    group->setName(NSSTR("Climbers"));
    group->removeObserver(recorder, NSSTR("name"));
    EXPECT_EQ(recorder->keys, (std::vector<std::string> { "name" }));
    // Properties of the parent entity Avatar.
    EXPECT_EQ(str(group->name()), "Climbers");
    Ref<HVPhoto> photo = insertNew<HVPhoto>(context());
    group->setProfilePhoto(photo);
    EXPECT_EQ(group->profilePhoto().get(), photo.get());
}

TEST_F(HVDataModelDescribedEntitiesTest, SettingGraphQLIDRecordsItInThePrimaryKeyCacheOnce)
{
    Ref<HVPage> page = insertNew<HVPage>(context());
    save(context());
    page->setGraphQLID(NSSTR("42"));
    HVStorePrimaryKeyCache* cache = store()->primaryKeyCache();
    ASSERT_TRUE(cache);
    Ref<NSManagedObjectID> found = cache->objectIDForEntityName(NSSTR("Page"), NSSTR("42"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isEqual(page->objectID().get()));
    EXPECT_EQ(str(page->graphQLID()), "42");
    EXPECT_EQ(str(page->primaryKeyValue()), "42");

    Ref<ChangeRecorder> recorder = make<ChangeRecorder>();
    page->addObserver(recorder, NSSTR("graphQLID"), NSKeyValueObservingOptionNew, nullptr);
    page->setGraphQLID(ns("42"));
    page->removeObserver(recorder, NSSTR("graphQLID"));
    EXPECT_TRUE(recorder->keys.empty());
}

TEST_F(HVDataModelDescribedEntitiesTest, DeletingAFocusedPhotoCascadesToItsValuesOnly)
{
    Ref<HVFocusedPhoto> focused = insertNew<HVFocusedPhoto>(context());
    Ref<HVVect2> focus = insertNew<HVVect2>(context());
    Ref<HVPhoto> photo = insertNew<HVPhoto>(context());
    Ref<HVPage> owner = insertNew<HVPage>(context());
    focused->setFocus(focus);
    focused->setPhoto(photo);
    owner->setCoverPhoto(focused);
    EXPECT_EQ(focused->coverPhotoOwner().get(), owner.get());
    save(context());
    context()->deleteObject(focused);
    save(context());
    EXPECT_FALSE(sameObjectIn(freshContext(), focus));
    Ref<HVManagedObjectContext> reader = freshContext();
    Ref<HVPage> readOwner = dyn_cast<HVPage>(sameObjectIn(reader, owner));
    ASSERT_TRUE(readOwner);
    EXPECT_FALSE(readOwner->coverPhoto());
    EXPECT_TRUE(sameObjectIn(reader, photo));
}

TEST_F(HVDataModelDescribedEntitiesTest, InversesFollowTheirOwnPairs)
{
    Ref<HVDigitalGoodFeedUnitItem> item = insertNew<HVDigitalGoodFeedUnitItem>(context());
    Ref<HVSponsoredData> sponsored = insertNew<HVSponsoredData>(context());
    item->setSponsoredData(sponsored);
    EXPECT_EQ(sponsored->inverse_DigitalGoodFeedUnitItem_sponsoredData().get(), item.get());
    EXPECT_FALSE(sponsored->inverseDigitalGoodFeedUnitItem());

    Ref<HVFeedbackContext> feedbackContext = insertNew<HVFeedbackContext>(context());
    EXPECT_EQ(feedbackContext->relevantCommentsSet()->count(), 0u);
    Ref<HVComment> comment = insertNew<HVComment>(context());
    feedbackContext->relevantCommentsSet()->addObject(comment);
    EXPECT_TRUE(contains(comment->valueForKey(NSSTR("inverse_FeedbackContext_relevantComments")), feedbackContext));
    EXPECT_TRUE(comment->inverse_FeedbackContext_relevantCommentsSet()->containsObject(feedbackContext));
}

TEST_F(HVDataModelDescribedEntitiesTest, SingleReferencesStoreURIsOfPermanentIDs)
{
    Ref<HVUnknownMediaSet> mediaSet = insertNew<HVUnknownMediaSet>(context());
    EXPECT_FALSE(mediaSet->owner());
    Ref<HVPage> page = insertNew<HVPage>(context());
    ASSERT_TRUE(page->objectID()->isTemporaryID());
    mediaSet->setOwner(page);
    EXPECT_FALSE(page->objectID()->isTemporaryID());
    ASSERT_TRUE(mediaSet->ownerIDURIRepresentationPRIVATE());
    EXPECT_TRUE(mediaSet->ownerIDURIRepresentationPRIVATE()->isEqual(page->objectID()->URIRepresentation().get()));
    EXPECT_EQ(mediaSet->owner().get(), page.get());
    EXPECT_EQ(sortedStrings(HVUnknownMediaSet::keyPathsForValuesAffectingOwner()), (std::vector<std::string> { "ownerIDURIRepresentationPRIVATE" }));
    save(context());

    Ref<HVManagedObjectContext> reader = freshContext();
    Ref<HVUnknownMediaSet> read = dyn_cast<HVUnknownMediaSet>(sameObjectIn(reader, mediaSet));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->owner().get(), sameObjectIn(reader, page).get());

    context()->deleteObject(page);
    save(context());
    EXPECT_FALSE(mediaSet->owner());
    mediaSet->setOwner(nullptr);
    EXPECT_FALSE(mediaSet->ownerIDURIRepresentationPRIVATE());
    EXPECT_TRUE(takeAssertions().empty());

    mediaSet->setOwnerIDURIRepresentationPRIVATE(NSURL::URLWithString(NSSTR("x-elsewhere://nothing/Page/p1")));
    EXPECT_FALSE(mediaSet->owner());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "objectIDURIRepresentation x-elsewhere://nothing/Page/p1 failed to deserialize!" }));
    std::vector<SoftAssertRecorder::Record> records = recorder().takeRecords();
    (void)records;

    mediaSet->setValueForKey(NSSTR("not an object"), NSSTR("owner"));
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "got not an object" }));
}

TEST_F(HVDataModelDescribedEntitiesTest, ReferenceListsKeepOrderAndLeaveOutDeletedTargets)
{
    Ref<HVPrivacyOption> option = insertNew<HVPrivacyOption>(context());
    EXPECT_EQ(option->includedMembers()->count(), 0u);
    Ref<HVPerson> first = insertNew<HVPerson>(context());
    Ref<HVPerson> second = insertNew<HVPerson>(context());
    Ref<HVPage> third = insertNew<HVPage>(context());
    option->setIncludedMembers(NSOrderedSet::orderedSetWithObjects({ first.get(), second.get(), third.get() }));
    EXPECT_TRUE(option->includedMembers()->array()->isEqual(NSArray::arrayWithObjects({ first.get(), second.get(), third.get() })));
    save(context());
    context()->deleteObject(second);
    save(context());

    Ref<HVManagedObjectContext> reader = freshContext();
    Ref<HVPrivacyOption> read = dyn_cast<HVPrivacyOption>(sameObjectIn(reader, option));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->includedMembers()->array()->isEqual(NSArray::arrayWithObjects({ sameObjectIn(reader, first).get(), sameObjectIn(reader, third).get() })));

    // The index counts in the stored list, which still holds the deleted one.
    read->removeObjectFromIncludedMembersAtIndex(0);
    Ref<HVPerson> fourth = insertNew<HVPerson>(reader);
    read->insertObjectInIncludedMembersAtIndex(fourth, 0);
    EXPECT_EQ(read->includedMembersIDURIRepresentationsPRIVATE()->count(), 3u);
    EXPECT_TRUE(read->includedMembers()->array()->isEqual(NSArray::arrayWithObjects({ fourth.get(), sameObjectIn(reader, third).get() })));
    save(reader);
    Ref<HVPrivacyOption> again = dyn_cast<HVPrivacyOption>(sameObjectIn(freshContext(), option));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->includedMembersIDURIRepresentationsPRIVATE()->count(), 3u);

    Ref<HVPrivacyOption> empty = insertNew<HVPrivacyOption>(context());
    empty->insertObjectInExcludedMembersAtIndex(first, 0);
    empty->insertObjectInExcludedMembersAtIndex(third, 0);
    EXPECT_TRUE(empty->excludedMembers()->array()->isEqual(NSArray::arrayWithObjects({ third.get(), first.get() })));
    empty->setExcludedMembers(nullptr);
    ASSERT_TRUE(empty->excludedMembersIDURIRepresentationsPRIVATE());
    EXPECT_EQ(empty->excludedMembersIDURIRepresentationsPRIVATE()->count(), 0u);
    EXPECT_EQ(empty->excludedMembers()->count(), 0u);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVDataModelDescribedEntitiesTest, QueriedFieldsAnEntityLacksAnswerNil)
{
    Ref<HVAdAccount> account = insertNew<HVAdAccount>(context());
    EXPECT_FALSE(account->valueForKey(NSSTR("album")));
    EXPECT_FALSE(account->valueForKey(NSSTR("actors")));
    account->setName(NSSTR("Ads"));
    EXPECT_EQ(str(account->valueForKey(NSSTR("name"))), "Ads");
    EXPECT_THROW(account->valueForKey(NSSTR("noSuchField")), ObjCException);
}

TEST_F(HVDataModelDescribedEntitiesTest, ObjectsKnowTheirGraphQLTypesAndInterfaces)
{
    Ref<HVPhoto> photo = insertNew<HVPhoto>(context());
    Ref<HVUnknownProfile> profile = insertNew<HVUnknownProfile>(context());
    Ref<HVNotification> notification = insertNew<HVNotification>(context());
    struct Case {
        HVManagedObject* object;
        const char* name;
        bool concrete;
        bool interface;
    } cases[] = {
        { photo.get(), "Photo", true, false },
        { photo.get(), "Media", false, true },
        { photo.get(), "Node", false, true },
        { photo.get(), "Place", false, false },
        { profile.get(), "Profile", true, true },
        { profile.get(), "UnknownProfile", false, false },
        { notification.get(), "Notification", false, false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(str(each.object->entity()->name()) + " " + each.name);
        EXPECT_EQ(each.object->isInstanceOfConcreteGraphQLType(ns(each.name)), each.concrete);
        EXPECT_EQ(each.object->isInstanceOfInterfaceOrUnionGraphQLType(ns(each.name)), each.interface);
    }
}
