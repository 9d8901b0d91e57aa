// PredicateEvaluationTests.cpp: predicates evaluated on objects through
// key-value coding: each operator, option and modifier, nil, collections.
#include <Foundation/NSArray.h>
#include <Foundation/NSComparisonPredicate.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSSet.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

Ref<NSDictionary> person()
{
    Ref<NSDictionary> tag1 = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("name"), NSSTR("red") }, { NSSTR("weight"), NSNumber::numberWithInt(2) } });
    Ref<NSDictionary> tag2 = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("name"), NSSTR("blue") }, { NSSTR("weight"), NSNumber::numberWithInt(5) } });
    Ref<NSDictionary> owner = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("name"), NSSTR("Bo") } });
    return NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("name"), NSSTR("Ann-Élise") },
        { NSSTR("age"), NSNumber::numberWithInt(30) },
        { NSSTR("ratio"), NSNumber::numberWithDouble(0.25) },
        { NSSTR("active"), NSNumber::numberWithBool(true) },
        { NSSTR("born"), NSDate::dateWithTimeIntervalSinceReferenceDate(1000) },
        { NSSTR("tags"), NSSet::setWithObjects({ tag1.get(), tag2.get() }) },
        { NSSTR("numbers"), NSArray::arrayWithObjects({ NSNumber::numberWithInt(1), NSNumber::numberWithInt(4) }) },
        { NSSTR("owner"), owner },
        { NSSTR("nothing"), NSNull::null() },
    });
}

} // namespace

TEST(PredicateEvaluation, EachOperatorOnAnObject)
{
    Ref<NSDictionary> object = person();
    Ref<NSDate> before = NSDate::dateWithTimeIntervalSinceReferenceDate(10);
    struct Case {
        Ref<NSPredicate> predicate;
        bool expected;
    } cases[] = {
        { NSPredicate::predicateWithFormat("name == 'Ann-Élise'"), true },
        { NSPredicate::predicateWithFormat("name == 'ann-élise'"), false },
        { NSPredicate::predicateWithFormat("name ==[c] 'ann-élise'"), true },
        { NSPredicate::predicateWithFormat("name ==[cd] 'ANN-ELISE'"), true },
        { NSPredicate::predicateWithFormat("name != 'x'"), true },
        { NSPredicate::predicateWithFormat("age == 30.0"), true },
        { NSPredicate::predicateWithFormat("age > 29 AND age < 31 AND age >= 30 AND age <= 30"), true },
        { NSPredicate::predicateWithFormat("age > 30 OR age < 30"), false },
        { NSPredicate::predicateWithFormat("active == YES"), true },
        { NSPredicate::predicateWithFormat("active == 1"), true },
        { NSPredicate::predicateWithFormat("ratio < 0.5"), true },
        { NSPredicate::predicateWithFormat("born > %@", before.get()), true },
        { NSPredicate::predicateWithFormat("name BEGINSWITH 'Ann'"), true },
        { NSPredicate::predicateWithFormat("name BEGINSWITH 'ann'"), false },
        { NSPredicate::predicateWithFormat("name BEGINSWITH[c] 'ann'"), true },
        { NSPredicate::predicateWithFormat("name ENDSWITH[d] 'Elise'"), true },
        { NSPredicate::predicateWithFormat("name ENDSWITH 'Elise'"), false },
        { NSPredicate::predicateWithFormat("name CONTAINS[cd] 'ELI'"), true },
        { NSPredicate::predicateWithFormat("name CONTAINS ''"), false },
        { NSPredicate::predicateWithFormat("name LIKE 'Ann*'"), true },
        { NSPredicate::predicateWithFormat("name LIKE 'A?n-*e'"), true },
        { NSPredicate::predicateWithFormat("name LIKE 'Ann'"), false },
        { NSPredicate::predicateWithFormat("name MATCHES 'Ann-.*'"), true },
        { NSPredicate::predicateWithFormat("name MATCHES 'Ann'"), false },
        { NSPredicate::predicateWithFormat("age IN {1, 30, 'x'}"), true },
        { NSPredicate::predicateWithFormat("age IN %@", NSSet::setWithObject(NSNumber::numberWithInt(31)).get()), false },
        { NSPredicate::predicateWithFormat("'Ann' IN name"), true },
        { NSPredicate::predicateWithFormat("age BETWEEN {20, 30}"), true },
        { NSPredicate::predicateWithFormat("age BETWEEN {31, 40}"), false },
        { NSPredicate::predicateWithFormat("numbers CONTAINS 4"), true },
        { NSPredicate::predicateWithFormat("4 IN numbers"), true },
        { NSPredicate::predicateWithFormat("tags.name CONTAINS 'red'"), true },
        { NSPredicate::predicateWithFormat("ANY tags.weight > 4"), true },
        { NSPredicate::predicateWithFormat("ALL tags.weight > 4"), false },
        { NSPredicate::predicateWithFormat("NONE tags.weight > 9"), true },
        { NSPredicate::predicateWithFormat("tags.@count == 2"), true },
        { NSPredicate::predicateWithFormat("owner.name == 'Bo'"), true },
        { NSPredicate::predicateWithFormat("missing == nil"), true },
        { NSPredicate::predicateWithFormat("nothing == nil"), true },
        { NSPredicate::predicateWithFormat("missing < 3 OR missing > 3"), false },
        { NSPredicate::predicateWithFormat("name < 3"), false },
        { NSPredicate::predicateWithFormat("NOT (age == 30)"), false },
        { NSPredicate::predicateWithFormat("SELF == %@", object.get()), true },
        { NSPredicate::predicateWithFormat("TRUEPREDICATE"), true },
        { NSPredicate::predicateWithFormat("FALSEPREDICATE"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.predicate->predicateFormat()));
        EXPECT_EQ(c.predicate->evaluateWithObject(object), c.expected);
    }
}

TEST(PredicateEvaluation, VariablesBindAtEvaluation)
{
    Ref<NSPredicate> predicate = NSPredicate::predicateWithFormat("age > $minimum");
    Ref<NSDictionary> object = person();
    EXPECT_TRUE(predicate->evaluateWithObject(object, NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(10), NSSTR("minimum"))));
    EXPECT_FALSE(predicate->evaluateWithObject(object, NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(40), NSSTR("minimum"))));
    EXPECT_THROW(predicate->evaluateWithObject(object), ObjCException);
}

TEST(PredicateEvaluation, ModifiersNeedACollection)
{
    Ref<NSPredicate> predicate = NSPredicate::predicateWithFormat("ANY name == 'x'");
    try {
        predicate->evaluateWithObject(person());
        FAIL() << "no exception";
    } catch (const ObjCException& exception) {
        EXPECT_EQ(str(exception.exception()->name()), "NSInvalidArgumentException");
        EXPECT_EQ(str(exception.exception()->reason()), "The left hand side for an ALL or ANY operator must be either an NSArray or an NSSet.");
    }
}

TEST(PredicateEvaluation, PartsMadeInCode)
{
    // A validation-style predicate: the evaluated object against limits.
    Ref<NSPredicate> minimum = NSComparisonPredicate::predicateWithLeftExpression(NSExpression::expressionForEvaluatedObject(),
        NSExpression::expressionForConstantValue(NSNumber::numberWithInt(5)), NSDirectPredicateModifier, NSGreaterThanOrEqualToPredicateOperatorType, 0);
    EXPECT_TRUE(minimum->evaluateWithObject(NSNumber::numberWithInt(5)));
    EXPECT_FALSE(minimum->evaluateWithObject(NSNumber::numberWithInt(4)));
    EXPECT_FALSE(minimum->evaluateWithObject(nullptr));
    EXPECT_EQ(str(minimum->predicateFormat()), "SELF >= 5");
}
