// HVGeneratedManagedObjectModelHelpersTests.cpp: the model builder over small
// hand-made tables.
#include <HVDataModelInfra/HVGeneratedManagedObjectModelHelpers.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <Testing/Strings.h>

#include <CoreData/CoreData.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPredicate.h>

#include <gtest/gtest.h>

namespace {

// Entities: 1 "Shape" (abstract, sub-entities 3, 2, 4, 5 in that order), 2
// "Circle", 3 "Square", 4 "Line", 5 "Dot" (nothing of its own), 6 "Canvas"
// with user info.
constexpr uint32_t packed(bool abstract, uint32_t attributes, uint32_t relationships)
{
    return (abstract ? 1 : 0) | attributes << 1 | relationships << 12;
}
constexpr uint16_t attribute(unsigned type, unsigned defaultNumber = 0, unsigned transformer = 0, bool indexed = false, bool limits = false)
{
    return (limits ? 1 : 0) | (indexed ? 2 : 0) | 4 | type << 3 | defaultNumber << 7 | transformer << 10;
}
constexpr uint32_t relationship(unsigned cardinality, bool cascade, unsigned destination, unsigned inverse)
{
    return cardinality | 8 | (cascade ? 16 : 0) | destination << 5 | inverse << 15;
}

const uint16_t kShapeSubentities[] = { 3, 2, 4, 5, 0 };
const char* const kCanvasKeys[] = { "hv.graphQLType", "hv.primaryKey" };
const char* const kCanvasValues[] = { "Canvas", "graphQLID" };

const HVGeneratedEntityInfo kEntities[] = {
    { nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr },
    { "Shape", nullptr, nullptr, nullptr, 0, packed(true, 1, 1), kShapeSubentities },
    { "Circle", nullptr, nullptr, nullptr, 0, packed(false, 2, 0), nullptr },
    { "Square", nullptr, nullptr, nullptr, 0, packed(false, 1, 0), nullptr },
    { "Line", nullptr, nullptr, nullptr, 0, packed(false, 0, 1), nullptr },
    { "Dot", nullptr, nullptr, nullptr, 0, packed(false, 0, 0), nullptr },
    { "Canvas", nullptr, kCanvasKeys, kCanvasValues, 2, packed(false, 2, 2), nullptr },
};
const HVGeneratedAttributeInfo kAttributes[] = {
    { nullptr, 0 },
    { "visible", attribute(4, 4) }, // Shape: boolean, default YES
    { "radius", attribute(5, 3, 0, false, true) }, // Circle: double, default 0.0, limits
    { "link", attribute(2, 0, 3) }, // Circle: transformable, HVURLValueTransformer
    { "side", attribute(1, 2, 0, true) }, // Square: int32, default 0, indexed
    { "graphQLID", attribute(0, 0, 0, true) }, // Canvas
    { "tags", attribute(2, 0, 1) }, // Canvas: MessagePackValueTransformer
};
const HVGeneratedRelationshipInfo kRelationships[] = {
    { nullptr, 0 },
    { "canvas", relationship(0, false, 6, 4) }, // Shape -> Canvas, inverse Canvas.shapes
    { "next", relationship(1, true, 5, 0) }, // Line -> Dot, no inverse, cascade
    { "background", relationship(0, true, 5, 0) }, // Canvas -> Dot, no inverse
    { "shapes", relationship(3, false, 1, 1) }, // Canvas -> Shape, ordered, inverse Shape.canvas
};

Ref<NSManagedObjectModel> buildModel()
{
    Ref<NSManagedObjectModel> model = make<NSManagedObjectModel>();
    Ref<NSNumber> minimum = NSNumber::numberWithDouble(1);
    HVGeneratedValidationLimits limits[2] = { { nullptr, nullptr }, { minimum.get(), nullptr } };
    HVPopulateManagedObjectModelFromTables(model, kEntities, std::size(kEntities), kAttributes, std::size(kAttributes), kRelationships,
        std::size(kRelationships), HVGeneratedValueTransformerNames(), HVGeneratedDefaultValues(), HVGeneratedAttributeTypes, limits);
    return model;
}

NSEntityDescription* entity(NSManagedObjectModel* model, const char* name)
{
    return cast<NSEntityDescription>(model->entitiesByName()->objectForKey(ns(name)));
}

std::vector<std::string> names(NSArray* objects)
{
    std::vector<std::string> result;
    for (NSObject* each : *objects)
        result.push_back(str(dyn_cast<NSEntityDescription>(each) ? dyn_cast<NSEntityDescription>(each)->name() : cast<NSPropertyDescription>(each)->name()));
    return result;
}

using HVGeneratedManagedObjectModelHelpersTest = SoftAssertCapture;

} // namespace

TEST_F(HVGeneratedManagedObjectModelHelpersTest, EntitiesTakeTheirRecordsInOrder)
{
    Ref<NSManagedObjectModel> model = buildModel();
    EXPECT_EQ(names(model->entities()), (std::vector<std::string> { "Shape", "Circle", "Square", "Line", "Dot", "Canvas" }));
    NSEntityDescription* shape = entity(model, "Shape");
    EXPECT_TRUE(shape->isAbstract());
    EXPECT_EQ(names(shape->subentities()), (std::vector<std::string> { "Square", "Circle", "Line", "Dot" }));
    EXPECT_EQ(entity(model, "Square")->superentity(), shape);
    EXPECT_EQ(names(shape->properties()), (std::vector<std::string> { "visible", "canvas" }));
    EXPECT_EQ(names(entity(model, "Circle")->properties()), (std::vector<std::string> { "radius", "link" }));
    EXPECT_EQ(names(entity(model, "Canvas")->properties()), (std::vector<std::string> { "graphQLID", "tags", "background", "shapes" }));

    NSEntityDescription* dot = entity(model, "Dot");
    EXPECT_EQ(dot->properties()->count(), 0u);
    EXPECT_EQ(dot->subentities()->count(), 0u);
    EXPECT_FALSE(dot->userInfo() && dot->userInfo()->count());
    NSDictionary* userInfo = entity(model, "Canvas")->userInfo();
    ASSERT_TRUE(userInfo);
    EXPECT_EQ(str(userInfo->objectForKey(NSSTR("hv.graphQLType"))), "Canvas");
    EXPECT_EQ(str(userInfo->objectForKey(NSSTR("hv.primaryKey"))), "graphQLID");
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVGeneratedManagedObjectModelHelpersTest, AttributesReadTheirFlags)
{
    Ref<NSManagedObjectModel> model = buildModel();
    auto attribute = [&](const char* entityName, const char* name) {
        return cast<NSAttributeDescription>(entity(model, entityName)->attributesByName()->objectForKey(ns(name)));
    };
    NSAttributeDescription* visible = attribute("Shape", "visible");
    EXPECT_EQ(visible->attributeType(), NSBooleanAttributeType);
    EXPECT_TRUE(visible->defaultValue()->isEqual(NSNumber::numberWithBool(true)));
    EXPECT_TRUE(visible->isOptional());
    EXPECT_FALSE(visible->isIndexed());
    NSAttributeDescription* side = attribute("Square", "side");
    EXPECT_EQ(side->attributeType(), NSInteger32AttributeType);
    EXPECT_TRUE(side->isIndexed());
    EXPECT_TRUE(side->defaultValue()->isEqual(NSNumber::numberWithInt(0)));
    EXPECT_EQ(str(attribute("Circle", "link")->valueTransformerName()), "HVURLValueTransformer");
    EXPECT_EQ(attribute("Circle", "link")->attributeType(), NSTransformableAttributeType);
    EXPECT_EQ(str(attribute("Canvas", "tags")->valueTransformerName()), "MessagePackValueTransformer");
    EXPECT_FALSE(attribute("Canvas", "graphQLID")->defaultValue());
    EXPECT_FALSE(attribute("Canvas", "graphQLID")->validationPredicates() && attribute("Canvas", "graphQLID")->validationPredicates()->count());

    // Limits with a minimum only: one predicate, warning 1620.
    NSAttributeDescription* radius = attribute("Circle", "radius");
    ASSERT_TRUE(radius->validationPredicates());
    ASSERT_EQ(radius->validationPredicates()->count(), 1u);
    EXPECT_TRUE(radius->validationWarnings()->objectAtIndex(0)->isEqual(NSNumber::numberWithInt(1620)));
    auto* predicate = cast<NSPredicate>(radius->validationPredicates()->objectAtIndex(0));
    EXPECT_TRUE(predicate->evaluateWithObject(NSNumber::numberWithDouble(1.5)));
    EXPECT_FALSE(predicate->evaluateWithObject(NSNumber::numberWithDouble(0.5)));
}

TEST_F(HVGeneratedManagedObjectModelHelpersTest, RelationshipsFindDestinationsAndInversesByNumber)
{
    Ref<NSManagedObjectModel> model = buildModel();
    auto relationship = [&](const char* entityName, const char* name) {
        return cast<NSRelationshipDescription>(entity(model, entityName)->relationshipsByName()->objectForKey(ns(name)));
    };
    NSRelationshipDescription* canvas = relationship("Shape", "canvas");
    NSRelationshipDescription* shapes = relationship("Canvas", "shapes");
    EXPECT_EQ(canvas->destinationEntity(), entity(model, "Canvas"));
    EXPECT_EQ(canvas->inverseRelationship(), shapes);
    EXPECT_EQ(shapes->inverseRelationship(), canvas);
    EXPECT_EQ(canvas->minCount(), 1u);
    EXPECT_EQ(canvas->maxCount(), 1u);
    EXPECT_EQ(canvas->deleteRule(), NSNullifyDeleteRule);
    EXPECT_TRUE(shapes->isToMany());
    EXPECT_TRUE(shapes->isOrdered());
    EXPECT_EQ(shapes->destinationEntity(), entity(model, "Shape"));

    NSRelationshipDescription* next = relationship("Line", "next");
    EXPECT_FALSE(next->inverseRelationship());
    EXPECT_EQ(next->deleteRule(), NSCascadeDeleteRule);
    EXPECT_EQ(next->minCount(), 0u);
    EXPECT_EQ(next->maxCount(), 1u);
    EXPECT_FALSE(relationship("Canvas", "background")->inverseRelationship());
    EXPECT_TRUE(relationship("Canvas", "background")->isOptional());
}
