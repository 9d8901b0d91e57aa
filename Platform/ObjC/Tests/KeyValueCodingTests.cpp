// KeyValueCodingTests.cpp: valueForKey: and friends over declared
// properties.
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

enum class KVCMood { Calm, Angry };

class KVCPerson : public NSObject {
    OBJC_CLASS(KVCPerson, NSObject)
public:
    OBJC_PROPERTY(Ref<NSString>, name, setName)
    OBJC_PROPERTY(NSInteger, age, setAge)
    OBJC_PROPERTY(bool, isMember, setIsMember)
    OBJC_PROPERTY(double, height, setHeight)
    OBJC_PROPERTY(unsigned long long, visits, setVisits)
    OBJC_PROPERTY(KVCMood, mood, setMood)
    OBJC_PROPERTY(NSRange, selection, setSelection)
    OBJC_PROPERTY(Ref<KVCPerson>, partner, setPartner)
    OBJC_READONLY_PROPERTY(NSInteger, identifier)
};

class KVCEmployee : public KVCPerson {
    OBJC_CLASS(KVCEmployee, KVCPerson)
public:
    OBJC_PROPERTY(Ref<NSString>, title, setTitle)
};

template<class Body>
std::pair<std::string, std::string> raisedBy(Body body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return { str(e.exception()->name()), str(e.exception()->reason()) };
    }
    return { "(nothing raised)", "" };
}

std::string addressOf(const void* pointer)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

}
OBJC_REGISTER_CLASS(KVCPerson,
    .properties = {
        OBJC_PROPERTY_ENTRY(KVCPerson, name),
        OBJC_PROPERTY_ENTRY(KVCPerson, age),
        OBJC_PROPERTY_ENTRY(KVCPerson, isMember),
        OBJC_PROPERTY_ENTRY(KVCPerson, height),
        OBJC_PROPERTY_ENTRY(KVCPerson, visits),
        OBJC_PROPERTY_ENTRY(KVCPerson, mood),
        OBJC_PROPERTY_ENTRY(KVCPerson, selection),
        OBJC_PROPERTY_ENTRY(KVCPerson, partner),
        OBJC_READONLY_PROPERTY_ENTRY(KVCPerson, identifier),
    })
OBJC_REGISTER_CLASS(KVCEmployee, .properties = { OBJC_PROPERTY_ENTRY(KVCEmployee, title) })

TEST(KeyValueCoding, ScalarsAreBoxedInNumbersOfTheirKind)
{
    Ref<KVCPerson> person = make<KVCPerson>();
    person->setAge(41);
    person->setIsMember(true);
    person->setHeight(1.75);
    person->setVisits(1ull << 40);
    person->setMood(KVCMood::Angry);
    struct Case {
        const char* key;
        NSNumber::Kind kind;
        double value;
    };
    const Case cases[] = {
        { "age", NSNumber::Kind::Int, 41 },
        { "isMember", NSNumber::Kind::Bool, 1 },
        { "height", NSNumber::Kind::Double, 1.75 },
        { "visits", NSNumber::Kind::UnsignedLongLong, double(1ull << 40) },
        { "mood", NSNumber::Kind::LongLong, 1 },
        { "identifier", NSNumber::Kind::Int, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.key);
        Ref<NSObject> value = person->valueForKey(NSString::stringWithUTF8String(test.key));
        auto* number = dyn_cast<NSNumber>(value.get());
        ASSERT_TRUE(number);
        EXPECT_EQ(number->kind(), test.kind);
        EXPECT_EQ(number->doubleValue(), test.value);
    }
}

TEST(KeyValueCoding, SettingByKeyUnboxesThroughTheSetter)
{
    Ref<KVCPerson> person = make<KVCPerson>();
    person->setValueForKey(NSNumber::numberWithInt(7), NSSTR("age"));
    person->setValueForKey(NSNumber::numberWithBool(true), NSSTR("isMember"));
    person->setValueForKey(NSNumber::numberWithInt(2), NSSTR("height"));
    person->setValueForKey(NSNumber::numberWithInt(1), NSSTR("mood"));
    person->setValueForKey(NSSTR("Ada"), NSSTR("name"));
    person->setValueForKey(NSValue::valueWithRange(NSMakeRange(2, 3)), NSSTR("selection"));
    EXPECT_EQ(person->age(), 7);
    EXPECT_TRUE(person->isMember());
    EXPECT_EQ(person->height(), 2.0);
    EXPECT_EQ(person->mood(), KVCMood::Angry);
    EXPECT_EQ(str(person->name()), "Ada");
    EXPECT_EQ(person->selection().location, 2u);
    EXPECT_EQ(person->selection().length, 3u);

    Ref<NSValue> boxed = dyn_cast<NSValue>(person->valueForKey(NSSTR("selection")).get());
    ASSERT_TRUE(boxed);
    EXPECT_TRUE(boxed->holds<NSRange>());

    person->setValueForKey(nullptr, NSSTR("name"));
    EXPECT_FALSE(person->name()) << "nil is a value for object keys";
}

TEST(KeyValueCoding, BadKeysAndValuesRaise)
{
    Ref<KVCPerson> person = make<KVCPerson>();
    std::string object = "<KVCPerson " + addressOf(person.get()) + ">";
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* exception;
        std::string reason;
    };
    const Case cases[] = {
        { "get undefined", [&] { person->valueForKey(NSSTR("shoeSize")); }, "NSUnknownKeyException",
            "[" + object + " valueForUndefinedKey:]: this class is not key value coding-compliant for the key shoeSize." },
        { "set undefined", [&] { person->setValueForKey(NSSTR("x"), NSSTR("shoeSize")); }, "NSUnknownKeyException",
            "[" + object + " setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key shoeSize." },
        { "set read-only", [&] { person->setValueForKey(NSNumber::numberWithInt(1), NSSTR("identifier")); }, "NSUnknownKeyException",
            "[" + object + " setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key identifier." },
        { "nil for a scalar", [&] { person->setValueForKey(nullptr, NSSTR("age")); }, "NSInvalidArgumentException",
            "[" + object + " setNilValueForKey]: could not set nil as the value for the key age." },
        { "string for a scalar", [&] { person->setValueForKey(NSSTR("7"), NSSTR("age")); }, "NSInvalidArgumentException",
            "[" + object + " setValue:forKey:]: value of the wrong kind for the key age." },
        { "number for an object", [&] { person->setValueForKey(NSNumber::numberWithInt(1), NSSTR("partner")); }, "NSInvalidArgumentException",
            "[" + object + " setValue:forKey:]: value of the wrong kind for the key partner." },
        { "undefined in a path", [&] { person->valueForKeyPath(NSSTR("shoeSize.length")); }, "NSUnknownKeyException",
            "[" + object + " valueForUndefinedKey:]: this class is not key value coding-compliant for the key shoeSize." },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(raisedBy(test.body), std::make_pair(std::string(test.exception), test.reason));
    }
    EXPECT_EQ(person->age(), 0) << "a failed set changes nothing";
}

TEST(KeyValueCoding, KeyPathsFollowTheObjectsAlongThem)
{
    Ref<KVCPerson> ada = make<KVCPerson>();
    Ref<KVCEmployee> bob = make<KVCEmployee>();
    ada->setPartner(bob);
    bob->setPartner(ada);
    bob->setName(NSSTR("Bob"));

    EXPECT_EQ(str(dyn_cast<NSString>(ada->valueForKeyPath(NSSTR("partner.name")).get())), "Bob");
    EXPECT_EQ(ada->valueForKeyPath(NSSTR("partner.partner")).get(), static_cast<NSObject*>(ada.get()));
    EXPECT_EQ(str(dyn_cast<NSString>(ada->valueForKeyPath(NSSTR("name")).get())), "<nil>");

    ada->setValueForKeyPath(NSSTR("Engineer"), NSSTR("partner.title")); // a subclass's property
    EXPECT_EQ(str(bob->title()), "Engineer");
    ada->setValueForKeyPath(NSNumber::numberWithInt(30), NSSTR("partner.partner.age"));
    EXPECT_EQ(ada->age(), 30);

    bob->setPartner(nullptr);
    EXPECT_FALSE(ada->valueForKeyPath(NSSTR("partner.partner.name"))) << "a nil step gives nil";
    bob->setValueForKeyPath(NSNumber::numberWithInt(1), NSSTR("partner.age")); // ignored
    ada->setPartner(nullptr);
}
