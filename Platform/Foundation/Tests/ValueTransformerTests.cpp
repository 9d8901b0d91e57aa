// ValueTransformerTests.cpp: transformers found by name (registered or by
// class), the keyed-archive transformer and the standard ones.
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSValueTransformer.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

class UppercaseTransformer : public NSValueTransformer {
    OBJC_CLASS(UppercaseTransformer, NSValueTransformer)
public:
    Ref<NSObject> transformedValue(NSObject* value) const override
    {
        auto* string = dyn_cast<NSString>(value);
        return string ? Ref<NSObject>(string->uppercaseString()) : nullptr;
    }
};

} // namespace

OBJC_REGISTER_CLASS(UppercaseTransformer)

TEST(ValueTransformer, FoundByRegistrationOrClassName)
{
    Ref<NSValueTransformer> byClass = NSValueTransformer::valueTransformerForName(NSSTR("UppercaseTransformer"));
    ASSERT_TRUE(byClass);
    EXPECT_EQ(str(byClass->transformedValue(NSSTR("abc"))), "ABC");
    // The instance made for the name is kept under it.
    EXPECT_EQ(NSValueTransformer::valueTransformerForName(NSSTR("UppercaseTransformer")).get(), byClass.get());
    EXPECT_FALSE(NSValueTransformer::valueTransformerForName(NSSTR("NSString")));
    EXPECT_FALSE(NSValueTransformer::valueTransformerForName(NSSTR("NoSuchTransformer")));

    Ref<NSValueTransformer> registered = make<UppercaseTransformer>();
    NSValueTransformer::setValueTransformer(registered, NSSTR("Shout"));
    EXPECT_EQ(NSValueTransformer::valueTransformerForName(NSSTR("Shout")).get(), registered.get());
    EXPECT_TRUE(NSValueTransformer::valueTransformerNames()->containsObject(NSSTR("Shout")));
    NSValueTransformer::setValueTransformer(nullptr, NSSTR("Shout"));
    EXPECT_FALSE(NSValueTransformer::valueTransformerForName(NSSTR("Shout")));

    // Without reverse transformation the reverse raises.
    EXPECT_THROW(byClass->reverseTransformedValue(NSSTR("x")), ObjCException);
}

TEST(ValueTransformer, StandardTransformers)
{
    Ref<NSValueTransformer> archive = NSValueTransformer::valueTransformerForName(NSKeyedUnarchiveFromDataTransformerName);
    ASSERT_TRUE(archive);
    Ref<NSArray> value = NSArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithInt(2) });
    Ref<NSObject> data = archive->reverseTransformedValue(value);
    ASSERT_TRUE(dyn_cast<NSData>(data.get()));
    EXPECT_TRUE(archive->transformedValue(data)->isEqual(value.get()));
    EXPECT_THROW(archive->transformedValue(NSData::dataWithBytes("junk", 4)), ObjCException);

    Ref<NSValueTransformer> negate = NSValueTransformer::valueTransformerForName(NSNegateBooleanTransformerName);
    EXPECT_FALSE(cast<NSNumber>(negate->transformedValue(NSNumber::numberWithBool(true)).get())->boolValue());
    Ref<NSValueTransformer> isNil = NSValueTransformer::valueTransformerForName(NSIsNilTransformerName);
    EXPECT_TRUE(cast<NSNumber>(isNil->transformedValue(nullptr).get())->boolValue());
    Ref<NSValueTransformer> isNotNil = NSValueTransformer::valueTransformerForName(NSIsNotNilTransformerName);
    EXPECT_TRUE(cast<NSNumber>(isNotNil->transformedValue(NSSTR("x")).get())->boolValue());
}
