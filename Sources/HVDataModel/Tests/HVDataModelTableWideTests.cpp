// HVDataModelTableWideTests.cpp: every entity of the generated model against
// the data it was generated from, and in a real SQLite store.
#include "HVDataModelTestSupport.h"

#include <HVDataModel/HVGeneratedManagedObjectModel.h>
#include <HVDataModelInfra/HVManagedObject.h>
#include <HVGraphQL/HVGraphQLEntityDeduplicationKey.h>

#include <Foundation/NSPredicate.h>
#include <Foundation/NSURL.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

using namespace hvdatamodel_test;

namespace {

NSEntityDescription* entityNamed(const std::string& name)
{
    return dyn_cast<NSEntityDescription>(generatedModel()->entitiesByName()->objectForKey(ns(name)));
}

NSDictionary* recordOf(const std::string& name)
{
    return cast<NSDictionary>(entityRecords()->objectForKey(ns(name)));
}

std::string textOf(NSDictionary* record, const char* key)
{
    NSObject* value = record->objectForKey(ns(key));
    return dyn_cast<NSString>(value) ? str(value) : std::string();
}

bool flagOf(NSDictionary* record, const char* key)
{
    auto* value = dyn_cast<NSNumber>(record->objectForKey(ns(key)));
    return value && value->boolValue();
}

NSArray* listOf(NSDictionary* record, const char* key)
{
    return cast<NSArray>(record->objectForKey(ns(key)));
}

// The record's own properties, by name.
Ref<NSDictionary> ownProperties(NSEntityDescription* entity)
{
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
    for (NSObject* each : *entity->properties())
        properties->setObject(each, cast<NSPropertyDescription>(each)->name());
    return properties;
}

std::string transformerOfKind(NSDictionary* attribute)
{
    std::string kind = textOf(attribute, "type");
    if (kind == "url")
        return "HVURLValueTransformer";
    if (kind == "url_ordered_set")
        return "HVURLOrderedSetValueTransformer";
    if (kind == "array")
        return "MessagePackValueTransformer";
    if (kind == "any")
        return textOf(attribute, "transformer");
    if (kind == "text_with_entities" || kind == "date_components" || kind == "ordered_text_with_entities")
        return "HVMessagePackCoderValueTransformer";
    return "";
}

NSAttributeType typeOfKind(const std::string& kind)
{
    static const std::pair<const char*, NSAttributeType> types[] = {
        { "string", NSStringAttributeType }, { "bool", NSBooleanAttributeType }, { "int16", NSInteger16AttributeType },
        { "int32", NSInteger32AttributeType }, { "int64", NSInteger64AttributeType }, { "double", NSDoubleAttributeType },
        { "date", NSDateAttributeType }, { "data", NSBinaryDataAttributeType },
    };
    for (const auto& [name, type] : types) {
        if (kind == name)
            return type;
    }
    return NSTransformableAttributeType;
}

Ref<NSArray> fetchWhere(NSManagedObjectContext* context, NSEntityDescription* entity, NSString* key, NSObject* value)
{
    Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(entity->name());
    request->setPredicate(NSPredicate::predicateWithFormat("%K == %@", key, value));
    Ref<NSError> error;
    Ref<NSArray> objects = context->executeFetchRequest(request, &error);
    EXPECT_TRUE(objects) << str(error);
    return objects ? objects : NSArray::array();
}

bool contains(NSObject* collection, NSObject* object)
{
    if (auto* set = dyn_cast<NSSet>(collection))
        return set->containsObject(object);
    if (auto* ordered = dyn_cast<NSOrderedSet>(collection))
        return ordered->containsObject(object);
    return false;
}

// Relates source to destination through the relationship, by key.
void relate(NSManagedObject* source, NSRelationshipDescription* relationship, NSManagedObject* destination)
{
    if (!relationship->isToMany())
        return source->setValueForKey(destination, relationship->name());
    if (relationship->isOrdered())
        return source->mutableOrderedSetValueForKey(relationship->name())->addObject(destination);
    source->mutableSetValueForKey(relationship->name())->addObject(destination);
}

bool isRelated(NSManagedObject* source, NSRelationshipDescription* relationship, NSManagedObject* destination)
{
    Ref<NSObject> value = source->valueForKey(relationship->name());
    if (!relationship->isToMany())
        return value.get() == destination;
    return contains(value, destination);
}

struct RelatedPair {
    NSRelationshipDescription* relationship;
    Ref<NSManagedObject> source;
    Ref<NSManagedObject> destination;
};

class HVDataModelTableWideTest : public StoreTest {
protected:
    // For every relationship of the model, a new object of (a concrete kind
    // of) its entity related to a new object of its destination, unsaved.
    std::vector<RelatedPair> relateEveryRelationship()
    {
        std::vector<RelatedPair> pairs;
        for (const std::string& name : entityNames()) {
            NSEntityDescription* entity = entityNamed(name);
            for (NSObject* each : *entity->properties()) {
                auto* relationship = dyn_cast<NSRelationshipDescription>(each);
                if (!relationship)
                    continue;
                NSEntityDescription* sourceEntity = concreteEntity(entity);
                NSEntityDescription* destinationEntity = concreteEntity(relationship->destinationEntity());
                EXPECT_TRUE(sourceEntity && destinationEntity) << name << "." << str(relationship->name());
                if (!sourceEntity || !destinationEntity)
                    continue;
                Ref<NSManagedObject> source = insert(context(), sourceEntity);
                Ref<NSManagedObject> destination = insert(context(), destinationEntity);
                relate(source, relationship, destination);
                pairs.push_back({ relationship, source, destination });
            }
        }
        return pairs;
    }
};

} // namespace

TEST(HVDataModelTablesTest, CountsMatchTheData)
{
    size_t attributes = 0;
    size_t relationships = 0;
    size_t abstract = 0;
    size_t withSubentities = 0;
    for (NSObject* each : *generatedModel()->entities()) {
        auto* entity = cast<NSEntityDescription>(each);
        for (NSObject* property : *entity->properties()) {
            attributes += dyn_cast<NSAttributeDescription>(property) != nullptr;
            relationships += dyn_cast<NSRelationshipDescription>(property) != nullptr;
        }
        abstract += entity->isAbstract();
        withSubentities += entity->subentities()->count() > 0;
    }
    size_t dataAttributes = 0;
    size_t dataRelationships = 0;
    for (const std::string& name : entityNames()) {
        dataAttributes += listOf(recordOf(name), "attributes")->count();
        dataRelationships += listOf(recordOf(name), "relationships")->count();
        ASSERT_TRUE(entityNamed(name)) << name;
    }
    EXPECT_EQ(generatedModel()->entities()->count(), entityRecords()->count());
    EXPECT_EQ(generatedModel()->entities()->count(), 636u);
    EXPECT_EQ(HVGeneratedEntityCount, 636u);
    EXPECT_EQ(dataAttributes, 2008u);
    EXPECT_EQ(HVGeneratedAttributeCount, dataAttributes);
    EXPECT_EQ(dataRelationships, 2513u);
    EXPECT_EQ(HVGeneratedRelationshipCount, dataRelationships);
    EXPECT_EQ(attributes, dataAttributes);
    EXPECT_EQ(relationships, dataRelationships);
    EXPECT_EQ(abstract, 8u);
    EXPECT_EQ(withSubentities, 13u);
}

// Every entity, attribute and relationship of the model as the data states
// it: names, classes, parents, types, indexes, defaults, transformers,
// destinations, kinds, order, inverses and delete rules.
TEST(HVDataModelTablesTest, EveryEntityIsDescribedAsTheDataSays)
{
    Ref<NSMutableDictionary> defaults = NSMutableDictionary::dictionary();
    defaults->setObject(NSNumber::numberWithBool(false), NSSTR("NO"));
    defaults->setObject(NSNumber::numberWithBool(true), NSSTR("YES"));
    defaults->setObject(NSNumber::numberWithInt(0), NSSTR("0"));
    defaults->setObject(NSNumber::numberWithDouble(0), NSSTR("0.0"));
    for (const std::string& name : entityNames()) {
        SCOPED_TRACE(name);
        NSDictionary* record = recordOf(name);
        NSEntityDescription* entity = entityNamed(name);
        ASSERT_TRUE(entity);
        EXPECT_EQ(str(entity->managedObjectClassName()), textOf(record, "machine_class").substr(1));
        EXPECT_EQ(entity->isAbstract(), flagOf(record, "abstract"));
        EXPECT_EQ(entity->superentity() ? str(entity->superentity()->name()) : "", textOf(record, "parent"));
        Ref<NSDictionary> properties = ownProperties(entity);
        NSArray* attributes = listOf(record, "attributes");
        NSArray* relationships = listOf(record, "relationships");
        EXPECT_EQ(properties->count(), attributes->count() + relationships->count());
        for (NSObject* each : *attributes) {
            auto* data = cast<NSDictionary>(each);
            SCOPED_TRACE(textOf(data, "name"));
            auto* attribute = dyn_cast<NSAttributeDescription>(properties->objectForKey(ns(textOf(data, "name"))));
            ASSERT_TRUE(attribute);
            EXPECT_TRUE(attribute->isOptional());
            EXPECT_EQ(attribute->isIndexed(), flagOf(data, "indexed"));
            EXPECT_EQ(attribute->attributeType(), typeOfKind(textOf(data, "type")));
            EXPECT_EQ(attribute->valueTransformerName() ? str(attribute->valueTransformerName()) : "", transformerOfKind(data));
            NSObject* expectedDefault = data->objectForKey(NSSTR("default")) ? defaults->objectForKey(cast<NSString>(data->objectForKey(NSSTR("default")))) : nullptr;
            EXPECT_TRUE(sameValue(attribute->defaultValue(), expectedDefault));
        }
        for (NSObject* each : *relationships) {
            auto* data = cast<NSDictionary>(each);
            SCOPED_TRACE(textOf(data, "name"));
            auto* relationship = dyn_cast<NSRelationshipDescription>(properties->objectForKey(ns(textOf(data, "name"))));
            ASSERT_TRUE(relationship);
            EXPECT_TRUE(relationship->isOptional());
            EXPECT_FALSE(relationship->isIndexed());
            EXPECT_EQ(str(relationship->destinationEntity()->name()), textOf(data, "destination"));
            EXPECT_EQ(relationship->isToMany(), flagOf(data, "to_many"));
            EXPECT_EQ(relationship->isOrdered(), flagOf(data, "ordered"));
            if (!relationship->isToMany()) {
                EXPECT_EQ(relationship->minCount(), flagOf(data, "max_count_only") ? 0u : 1u);
            }
            EXPECT_EQ(relationship->deleteRule(), textOf(data, "delete_rule") == "cascade" ? NSCascadeDeleteRule : NSNullifyDeleteRule);
            NSRelationshipDescription* inverse = relationship->inverseRelationship();
            EXPECT_EQ(inverse ? str(inverse->name()) : "", textOf(data, "inverse"));
            if (inverse) {
                EXPECT_TRUE(relationship->destinationEntity()->isKindOfEntity(inverse->entity()) || inverse->entity()->isKindOfEntity(relationship->destinationEntity()));
            }
        }
    }
}

// The class operations, sent dynamically to the entity's class and read
// through its description.
TEST(HVDataModelTablesTest, EveryClassAnswersItsEntityAndKeys)
{
    HVDataModelRegisterEntityClasses();
    for (const std::string& name : entityNames()) {
        SCOPED_TRACE(name);
        NSDictionary* record = recordOf(name);
        Class cls = objc_getClass(textOf(record, "machine_class").substr(1).c_str());
        ASSERT_TRUE(cls);
        ASSERT_TRUE(cls->superclass());
        EXPECT_EQ(class_getName(cls->superclass()), textOf(record, "machine_class"));
        EXPECT_EQ(str(objc_msgSendClass(cls, sel_registerName("entityName"))), name);
        // Type names, primary and de-duplication keys come from the entity or
        // its nearest parent that has them.
        std::string typeName;
        std::string primaryKey;
        NSDictionary* dedup = nullptr;
        for (NSDictionary* each = record; each; each = textOf(each, "parent").empty() ? nullptr : recordOf(textOf(each, "parent"))) {
            if (typeName.empty())
                typeName = textOf(each, "graphql_type");
            if (primaryKey.empty())
                primaryKey = textOf(each, "primary_key");
            if (!dedup)
                dedup = dyn_cast<NSDictionary>(each->objectForKey(NSSTR("dedup")));
        }
        Ref<NSObject> sentTypeName = objc_msgSendClass(cls, sel_registerName("graphQLTypeName"));
        EXPECT_EQ(sentTypeName ? str(sentTypeName) : "", typeName);
        Ref<NSObject> sentPrimaryKey = objc_msgSendClass(cls, sel_registerName("primaryKeyKeyPath"));
        EXPECT_EQ(sentPrimaryKey ? str(sentPrimaryKey) : "", primaryKey);
        Ref<HVGraphQLEntityDeduplicationKey> key = dyn_cast<HVGraphQLEntityDeduplicationKey>(objc_msgSendClass(cls, sel_registerName("graphQLEntityDeduplicationKey")));
        ASSERT_EQ(key != nullptr, dedup != nullptr);
        if (key) {
            EXPECT_EQ(str(key->entityName()), name);
            EXPECT_EQ(str(key->entityKey()), textOf(dedup, "entity_key"));
            EXPECT_EQ(str(key->responseKeyPath()), textOf(dedup, "response_key"));
        }
    }
}

TEST_F(HVDataModelTableWideTest, EveryEntityKeepsItsAttributesAndIsFoundByEachIndexedOne)
{
    struct Inserted {
        std::string name;
        Ref<NSManagedObject> object;
    };
    std::vector<Inserted> inserted;
    for (const std::string& name : entityNames()) {
        NSEntityDescription* entity = entityNamed(name);
        if (entity->isAbstract())
            continue;
        SCOPED_TRACE(name);
        const HVManagedObjectClassInfo* info = HVManagedObject::classInfoOfClass(objc_getClass(str(entity->managedObjectClassName()).c_str()));
        ASSERT_TRUE(info);
        Ref<NSManagedObject> object = HVManagedObject::insertInManagedObjectContextOf(info, context());
        ASSERT_TRUE(object);
        EXPECT_EQ(class_getName(object->getClass()), str(entity->managedObjectClassName()));
        Ref<NSArray> attributes = entity->attributesByName()->allValues();
        for (NSObject* each : *attributes) {
            auto* attribute = cast<NSAttributeDescription>(each);
            object->setValueForKey(sampleValue(attribute, name), attribute->name());
        }
        inserted.push_back({ name, object });
    }
    save(context());

    Ref<HVManagedObjectContext> reader = freshContext();
    size_t fetches = 0;
    for (const Inserted& each : inserted) {
        SCOPED_TRACE(each.name);
        NSEntityDescription* entity = entityNamed(each.name);
        Ref<NSManagedObject> read = sameObjectIn(reader, each.object);
        ASSERT_TRUE(read);
        Ref<NSArray> attributes = entity->attributesByName()->allValues();
        for (NSObject* value : *attributes) {
            auto* attribute = cast<NSAttributeDescription>(value);
            SCOPED_TRACE(str(attribute->name()));
            EXPECT_TRUE(sameValue(read->valueForKey(attribute->name()), sampleValue(attribute, each.name))) << str(read->valueForKey(attribute->name()));
            if (!attribute->isIndexed() || attribute->attributeType() == NSTransformableAttributeType)
                continue;
            Ref<NSArray> found = fetchWhere(reader, entity, attribute->name(), sampleValue(attribute, each.name));
            ++fetches;
            EXPECT_TRUE(found->containsObject(read));
        }
    }
    EXPECT_GT(fetches, 0u);
}

// Each relationship between new objects, read back from the store from both
// sides.
TEST_F(HVDataModelTableWideTest, EveryRelationshipAndItsInverseAreKept)
{
    std::vector<RelatedPair> pairs = relateEveryRelationship();
    EXPECT_EQ(pairs.size(), 2513u);
    save(context());

    Ref<HVManagedObjectContext> reader = freshContext();
    size_t inverses = 0;
    for (const RelatedPair& pair : pairs) {
        SCOPED_TRACE(str(pair.relationship->entity()->name()) + "." + str(pair.relationship->name()));
        Ref<NSManagedObject> source = sameObjectIn(reader, pair.source);
        Ref<NSManagedObject> destination = sameObjectIn(reader, pair.destination);
        ASSERT_TRUE(source && destination);
        EXPECT_TRUE(isRelated(source, pair.relationship, destination));
        if (NSRelationshipDescription* inverse = pair.relationship->inverseRelationship()) {
            EXPECT_TRUE(isRelated(destination, inverse, source));
            ++inverses;
        }
    }
    EXPECT_GT(inverses, 2000u);
}

// Deleting the source of each relationship deletes a cascaded destination
// and leaves a nullified one without the source.
TEST_F(HVDataModelTableWideTest, EveryDeleteRuleActs)
{
    std::vector<RelatedPair> related = relateEveryRelationship();
    save(context());
    struct Pair {
        NSRelationshipDescription* relationship;
        Ref<NSManagedObjectID> source;
        Ref<NSManagedObjectID> destination;
    };
    std::vector<Pair> pairs;
    for (const RelatedPair& each : related) {
        ASSERT_FALSE(each.source->objectID()->isTemporaryID());
        pairs.push_back({ each.relationship, each.source->objectID(), each.destination->objectID() });
    }
    related.clear();
    // A context's deletes each look at every to-many relationship it has
    // handed out; a context per batch keeps that short.
    for (size_t start = 0; start < pairs.size(); start += 64) {
        Ref<HVManagedObjectContext> deleter = freshContext();
        for (size_t i = start; i < std::min(pairs.size(), start + 64); ++i)
            deleter->deleteObject(deleter->existingObjectWithID(pairs[i].source, nullptr));
        save(deleter);
    }

    Ref<HVManagedObjectContext> reader = freshContext();
    size_t cascaded = 0;
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(str(pair.relationship->entity()->name()) + "." + str(pair.relationship->name()));
        EXPECT_FALSE(reader->existingObjectWithID(pair.source, nullptr));
        Ref<NSManagedObject> destination = reader->existingObjectWithID(pair.destination, nullptr);
        if (pair.relationship->deleteRule() == NSCascadeDeleteRule) {
            EXPECT_FALSE(destination);
            ++cascaded;
            continue;
        }
        ASSERT_TRUE(destination);
        if (NSRelationshipDescription* inverse = pair.relationship->inverseRelationship()) {
            Ref<NSObject> back = destination->valueForKey(inverse->name());
            if (!inverse->isToMany())
                EXPECT_FALSE(back);
            else if (auto* set = dyn_cast<NSSet>(back.get()))
                EXPECT_EQ(set->count(), 0u);
            else
                EXPECT_EQ(cast<NSOrderedSet>(back.get())->count(), 0u);
        }
    }
    EXPECT_GT(cascaded, 500u);
}

// Each reference to a new target, read back from the store by key.
TEST_F(HVDataModelTableWideTest, EveryReferenceResolvesInAnotherContext)
{
    NSEntityDescription* targetEntity = entityNamed("Page");
    struct Held {
        std::string key;
        bool plural;
        Ref<NSManagedObject> holder;
        Ref<NSManagedObject> target;
    };
    std::vector<Held> held;
    for (const std::string& name : entityNames()) {
        NSArray* references = listOf(recordOf(name), "references");
        for (NSObject* each : *references) {
            auto* reference = cast<NSDictionary>(each);
            Ref<NSManagedObject> holder = insert(context(), concreteEntity(entityNamed(name)));
            Ref<NSManagedObject> target = insert(context(), targetEntity);
            bool plural = flagOf(reference, "plural");
            std::string key = textOf(reference, "name");
            holder->setValueForKey(plural ? Ref<NSObject>(NSOrderedSet::orderedSetWithObjects({ target.get() })) : Ref<NSObject>(target), ns(key));
            EXPECT_FALSE(target->objectID()->isTemporaryID()) << name << "." << key;
            held.push_back({ name + "." + key, plural, holder, target });
        }
    }
    EXPECT_EQ(held.size(), 152u);
    save(context());

    Ref<HVManagedObjectContext> reader = freshContext();
    for (const Held& each : held) {
        SCOPED_TRACE(each.key);
        Ref<NSManagedObject> holder = sameObjectIn(reader, each.holder);
        ASSERT_TRUE(holder);
        Ref<NSObject> value = holder->valueForKey(ns(each.key.substr(each.key.find('.') + 1)));
        Ref<NSManagedObject> target = sameObjectIn(reader, each.target);
        if (each.plural)
            EXPECT_TRUE(sameValue(value, NSOrderedSet::orderedSetWithObjects({ target.get() })));
        else
            EXPECT_EQ(value.get(), target.get());
    }
    EXPECT_TRUE(takeAssertions().empty());
}
