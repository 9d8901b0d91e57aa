// NSCodingHVFoundationTests.cpp: automatic coding of declared properties
// through the keyed archiver.
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVFoundation/NSCoding+HVFoundation.h>

#include <Foundation/NSCoder.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <ObjC/Reflection.h>
#include <UIKit/UIGeometry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Quality : uint8_t { Low, High = 200 };

struct Span {
    int32_t from;
    int32_t to;
};
union Tag {
    int32_t number;
    float real;
};

// Every kind the coding knows, each declared once.
class CodedKinds : public NSObject, public NSCoding {
    OBJC_CLASS(CodedKinds, NSObject, NSCoding)
public:
    CodedKinds() = default;
    explicit CodedKinds(NSCoder* coder) { hv::HVDecodePropertiesWithCoder(this, CodedKinds::classObject(), coder); }
    void encodeWithCoder(NSCoder* coder) const override { hv::HVEncodePropertiesWithCoder(this, CodedKinds::classObject(), coder); }

    OBJC_PROPERTY(Ref<NSString>, title, setTitle)
    OBJC_PROPERTY(signed char, grade, setGrade)
    OBJC_PROPERTY(unsigned char, small, setSmall)
    OBJC_PROPERTY(Quality, quality, setQuality)
    OBJC_PROPERTY(short, delta, setDelta)
    OBJC_PROPERTY(unsigned short, medium, setMedium)
    OBJC_PROPERTY(NSInteger, count, setCount)
    OBJC_PROPERTY(uint32_t, big, setBig)
    OBJC_PROPERTY(int64_t, offset, setOffset)
    OBJC_PROPERTY(uint64_t, huge, setHuge)
    OBJC_PROPERTY(float, ratio, setRatio)
    OBJC_PROPERTY(double, duration, setDuration)
    OBJC_PROPERTY(bool, enabled, setEnabled)
    OBJC_PROPERTY_WITH_GETTER(bool, hidden, isHidden, setHidden)
    OBJC_PROPERTY(NSRange, selection, setSelection)
    OBJC_PROPERTY(CGPoint, origin, setOrigin)
    OBJC_PROPERTY(CGSize, size, setSize)
    OBJC_PROPERTY(CGRect, frame, setFrame)
    OBJC_READONLY_PROPERTY(Ref<NSString>, identifier)

public:
    void setIdentifierForTest(NSString* identifier) { m_identifier = identifier; }
};

// The seven structures that are coded as values.
class StructureKinds : public NSObject {
    OBJC_CLASS(StructureKinds, NSObject)
public:
    OBJC_PROPERTY(NSRange, range, setRange)
    OBJC_PROPERTY(CGPoint, point, setPoint)
    OBJC_PROPERTY(CGSize, size, setSize)
    OBJC_PROPERTY(CGRect, rect, setRect)
    OBJC_PROPERTY(CGAffineTransform, transform, setTransform)
    OBJC_PROPERTY(UIEdgeInsets, insets, setInsets)
    OBJC_PROPERTY(UIOffset, offset, setOffset)
};

// A coder that keeps the objects it is given, to show what was written.
class RecordingCoder : public NSCoder {
    OBJC_CLASS(RecordingCoder, NSCoder)
public:
    void encodeObject(NSObject* object, NSString* key) override { m_values->setObject(object ? object : NSNull::null(), key); }
    void encodeInt32(int32_t value, NSString* key) override { m_values->setObject(NSNumber::numberWithInt(value), key); }
    Ref<NSObject> decodeObjectForKey(NSString* key) override { return m_values->objectForKey(key); }
    int32_t decodeInt32ForKey(NSString* key) override
    {
        auto* number = dyn_cast<NSNumber>(m_values->objectForKey(key));
        return number ? number->intValue() : 0;
    }
    bool containsValueForKey(NSString* key) const override { return m_values->objectForKey(key); }
    NSDictionary* values() const { return m_values.get(); }

private:
    Ref<NSMutableDictionary> m_values = NSMutableDictionary::dictionary();
};

// Types that are not coded, each reported.
class Uncodable : public NSObject {
    OBJC_CLASS(Uncodable, NSObject)
public:
    OBJC_PROPERTY(const char*, cString, setCString)
    OBJC_PROPERTY(SEL, action, setAction)
    OBJC_PROPERTY(Class, kind, setKind)
    OBJC_PROPERTY(int32_t*, pointer, setPointer)
    OBJC_PROPERTY(Tag, tag, setTag)
    OBJC_PROPERTY(Span, span, setSpan)
    OBJC_PROPERTY(NSInteger, kept, setKept)
};

// A level with hooks: skips `cache`, codes `duration` itself and, through
// its subclass, shows which class the hooks and accessors come from.
class Clip : public NSObject, public NSCoding {
    OBJC_CLASS(Clip, NSObject, NSCoding)
public:
    Clip() = default;
    explicit Clip(NSCoder* coder) { hv::HVDecodePropertiesWithCoder(this, Clip::classObject(), coder); }
    void encodeWithCoder(NSCoder* coder) const override { hv::HVEncodePropertiesWithCoder(this, Clip::classObject(), coder); }

    OBJC_PROPERTY(Ref<NSString>, name, setName)
    OBJC_PROPERTY(double, duration, setDuration)
    OBJC_PROPERTY(Ref<NSString>, cache, setCache)

    static Ref<NSSet> propertiesToSkipForCoding() { return NSSet::setWithObject(NSSTR("cache")); }
    void encodeDuration(NSCoder* coder) { coder->encodeObject(NSString::stringWithFormat("%gs", duration()), NSSTR("length")); }
    void decodeDuration(NSCoder* coder)
    {
        Ref<NSObject> length = coder->decodeObjectForKey(NSSTR("length"));
        if (auto* text = dyn_cast<NSString>(length.get()))
            setDuration(text->doubleValue());
    }
};

class TitledClip : public Clip {
    OBJC_CLASS(TitledClip, Clip)
public:
    TitledClip() = default;
    explicit TitledClip(NSCoder* coder)
        : Clip(coder)
    {
        hv::HVDecodePropertiesWithCoder(this, TitledClip::classObject(), coder);
    }
    void encodeWithCoder(NSCoder* coder) const override
    {
        Clip::encodeWithCoder(coder);
        hv::HVEncodePropertiesWithCoder(this, TitledClip::classObject(), coder);
    }

    OBJC_PROPERTY(Ref<NSString>, subtitle, setSubtitle)
    // Its own skip set does not change how Clip's level is coded.
    static Ref<NSSet> skipEverything() { return NSSet::setWithObjects({ NSSTR("name"), NSSTR("subtitle") }); }
    // Accessors come from the object's class, so this one applies to Clip's level.
    Ref<NSString> loudName() const { return name() ? name()->uppercaseString() : nullptr; }
};

// Accessors with a log, to see whether they run.
class Tally : public NSObject, public NSCoding {
    OBJC_CLASS(Tally, NSObject, NSCoding)
public:
    Tally() = default;
    explicit Tally(NSCoder* coder) { hv::HVDecodePropertiesWithCoder(this, Tally::classObject(), coder); }
    void encodeWithCoder(NSCoder* coder) const override { hv::HVEncodePropertiesWithCoder(this, Tally::classObject(), coder); }

    OBJC_PROPERTY(NSInteger, count, setCount)
    OBJC_PROPERTY(Ref<NSString>, label, setLabel)

    NSInteger loggedCount() const
    {
        s_log.push_back("get count");
        return count();
    }
    void loggedSetCount(NSInteger value)
    {
        s_log.push_back("set " + std::to_string(value));
        setCount(value);
    }
    static bool useAccessors() { return s_useAccessors; }
    static bool yes() { return true; }

public:
    static std::vector<std::string> s_log;
    static bool s_useAccessors;
};
std::vector<std::string> Tally::s_log;
bool Tally::s_useAccessors = true;

// Neither way is allowed.
class Sealed : public NSObject {
    OBJC_CLASS(Sealed, NSObject)
public:
    OBJC_PROPERTY(NSInteger, count, setCount)
    static bool no() { return false; }
};

class Empty : public NSObject, public NSCoding {
    OBJC_CLASS(Empty, NSObject, NSCoding)
public:
    Empty() = default;
    explicit Empty(NSCoder* coder) { hv::HVDecodePropertiesWithCoder(this, Empty::classObject(), coder); }
    void encodeWithCoder(NSCoder* coder) const override { hv::HVEncodePropertiesWithCoder(this, Empty::classObject(), coder); }
};
class NonEmpty : public Empty {
    OBJC_CLASS(NonEmpty, Empty)
public:
    OBJC_PROPERTY(NSInteger, count, setCount)
};

template<class T>
Ref<T> roundTrip(NSObject* object)
{
    Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(object);
    return Ref<T>(dyn_cast<T>(NSKeyedUnarchiver::unarchiveObjectWithData(archive.get()).get()));
}

// The keys and values one class level writes, read back from the archive
// as the unarchiver stores them.
Ref<NSKeyedUnarchiver> archiveOfLevel(NSObject* object, Class cls)
{
    auto archiver = make<NSKeyedArchiver>();
    hv::HVEncodePropertiesWithCoder(object, cls, archiver.get());
    return make<NSKeyedUnarchiver>(archiver->encodedData().get());
}

class NSCodingHVFoundation : public SoftAssertCapture { };

}

OBJC_REGISTER_CLASS(CodedKinds,
    .properties = {
        OBJC_PROPERTY_ENTRY(CodedKinds, title),
        OBJC_PROPERTY_ENTRY(CodedKinds, grade),
        OBJC_PROPERTY_ENTRY(CodedKinds, small),
        OBJC_PROPERTY_ENTRY(CodedKinds, quality),
        OBJC_PROPERTY_ENTRY(CodedKinds, delta),
        OBJC_PROPERTY_ENTRY(CodedKinds, medium),
        OBJC_PROPERTY_ENTRY(CodedKinds, count),
        OBJC_PROPERTY_ENTRY(CodedKinds, big),
        OBJC_PROPERTY_ENTRY(CodedKinds, offset),
        OBJC_PROPERTY_ENTRY(CodedKinds, huge),
        OBJC_PROPERTY_ENTRY(CodedKinds, ratio),
        OBJC_PROPERTY_ENTRY(CodedKinds, duration),
        OBJC_PROPERTY_ENTRY(CodedKinds, enabled),
        OBJC_PROPERTY_ENTRY(CodedKinds, hidden),
        OBJC_PROPERTY_ENTRY(CodedKinds, selection),
        OBJC_PROPERTY_ENTRY(CodedKinds, origin),
        OBJC_PROPERTY_ENTRY(CodedKinds, size),
        OBJC_PROPERTY_ENTRY(CodedKinds, frame),
        OBJC_READONLY_PROPERTY_ENTRY(CodedKinds, identifier),
    })
OBJC_REGISTER_CODING(CodedKinds)

OBJC_REGISTER_CLASS(StructureKinds,
    .properties = {
        OBJC_PROPERTY_ENTRY(StructureKinds, range),
        OBJC_PROPERTY_ENTRY(StructureKinds, point),
        OBJC_PROPERTY_ENTRY(StructureKinds, size),
        OBJC_PROPERTY_ENTRY(StructureKinds, rect),
        OBJC_PROPERTY_ENTRY(StructureKinds, transform),
        OBJC_PROPERTY_ENTRY(StructureKinds, insets),
        OBJC_PROPERTY_ENTRY(StructureKinds, offset),
    })
OBJC_REGISTER_CLASS(RecordingCoder)

OBJC_REGISTER_CLASS(Uncodable,
    .properties = {
        OBJC_PROPERTY_ENTRY(Uncodable, cString),
        OBJC_PROPERTY_ENTRY(Uncodable, action),
        OBJC_PROPERTY_ENTRY(Uncodable, kind),
        OBJC_PROPERTY_ENTRY(Uncodable, pointer),
        OBJC_PROPERTY_ENTRY(Uncodable, tag),
        OBJC_PROPERTY_ENTRY(Uncodable, span),
        OBJC_PROPERTY_ENTRY(Uncodable, kept),
    })

OBJC_REGISTER_CLASS(Clip, .methods = { objc_method<&Clip::encodeDuration, "encodeDuration:">(), objc_method<&Clip::decodeDuration, "decodeDuration:">() },
    .properties = { OBJC_PROPERTY_ENTRY(Clip, name), OBJC_PROPERTY_ENTRY(Clip, duration), OBJC_PROPERTY_ENTRY(Clip, cache) },
    .classMethods = { objc_class_method<&Clip::propertiesToSkipForCoding, "propertiesToSkipForCoding">() })
OBJC_REGISTER_CODING(Clip)
OBJC_REGISTER_CLASS(TitledClip, .methods = { objc_method<&TitledClip::loudName, "name">() },
    .properties = { OBJC_PROPERTY_ENTRY(TitledClip, subtitle) },
    .classMethods = { objc_class_method<&TitledClip::skipEverything, "propertiesToSkipForCoding">() })
OBJC_REGISTER_CODING(TitledClip)

OBJC_REGISTER_CLASS(Tally, .methods = { objc_method<&Tally::loggedCount, "count">(), objc_method<&Tally::loggedSetCount, "setCount:">() },
    .properties = { OBJC_PROPERTY_ENTRY(Tally, count), OBJC_PROPERTY_ENTRY(Tally, label) },
    .classMethods = {
        objc_class_method<&Tally::useAccessors, "useAccessorsForEncoding">(),
        objc_class_method<&Tally::useAccessors, "useAccessorsForDecoding">(),
        objc_class_method<&Tally::yes, "accessIvarsForEncoding">(),
        objc_class_method<&Tally::yes, "accessIvarsForDecoding">(),
    })
OBJC_REGISTER_CODING(Tally)

OBJC_REGISTER_CLASS(Sealed,
    .properties = { OBJC_PROPERTY_ENTRY(Sealed, count) },
    .classMethods = {
        objc_class_method<&Sealed::no, "useAccessorsForEncoding">(),
        objc_class_method<&Sealed::no, "accessIvarsForEncoding">(),
    })

OBJC_REGISTER_CLASS(Empty)
OBJC_REGISTER_CODING(Empty)
OBJC_REGISTER_CLASS(NonEmpty, .properties = { OBJC_PROPERTY_ENTRY(NonEmpty, count) })

TEST_F(NSCodingHVFoundation, RoundTripsEveryCodableKind)
{
    Ref<CodedKinds> original = make<CodedKinds>();
    original->setTitle(NSSTR("Beach"));
    original->setGrade(-100);
    original->setSmall(200);
    original->setQuality(Quality::High);
    original->setDelta(-30000);
    original->setMedium(60000);
    original->setCount(-7);
    original->setBig(4000000000u);
    original->setOffset(-(int64_t(1) << 40));
    original->setHuge(UINT64_MAX - 1);
    original->setRatio(0.25f);
    original->setDuration(12.5);
    original->setEnabled(true);
    original->setHidden(true);
    original->setSelection(NSMakeRange(3, 9));
    original->setOrigin(CGPointMake(1.5, -2));
    original->setSize(CGSizeMake(320, 568));
    original->setFrame(CGRectMake(1, 2, 3, 4));
    original->setIdentifierForTest(NSSTR("id-1"));

    Ref<CodedKinds> copy = roundTrip<CodedKinds>(original.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->title()->isEqual(NSSTR("Beach")));
    EXPECT_EQ(copy->grade(), -100);
    EXPECT_EQ(copy->small(), 200);
    EXPECT_EQ(copy->quality(), Quality::High);
    EXPECT_EQ(copy->delta(), -30000);
    EXPECT_EQ(copy->medium(), 60000);
    EXPECT_EQ(copy->count(), -7);
    EXPECT_EQ(copy->big(), 4000000000u);
    EXPECT_EQ(copy->offset(), -(int64_t(1) << 40));
    EXPECT_EQ(copy->huge(), UINT64_MAX - 1);
    EXPECT_EQ(copy->ratio(), 0.25f);
    EXPECT_EQ(copy->duration(), 12.5);
    EXPECT_TRUE(copy->enabled());
    EXPECT_TRUE(copy->isHidden());
    EXPECT_EQ(copy->selection(), NSMakeRange(3, 9));
    EXPECT_TRUE(CGPointEqualToPoint(copy->origin(), CGPointMake(1.5, -2)));
    EXPECT_TRUE(CGSizeEqualToSize(copy->size(), CGSizeMake(320, 568)));
    EXPECT_TRUE(CGRectEqualToRect(copy->frame(), CGRectMake(1, 2, 3, 4)));
    // Read-only: written through its variable.
    EXPECT_TRUE(copy->identifier()->isEqual(NSSTR("id-1")));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(NSCodingHVFoundation, WritesEachPropertyUnderItsNameInThePlatformsForm)
{
    Ref<CodedKinds> object = make<CodedKinds>();
    object->setSmall(200);
    object->setMedium(60000);
    object->setBig(4000000000u);
    object->setHidden(true);
    object->setQuality(Quality::High);
    Ref<NSKeyedUnarchiver> archive = archiveOfLevel(object.get(), CodedKinds::classObject());

    // Narrow integers as the 32-bit form of their signed value.
    EXPECT_EQ(archive->decodeInt32ForKey(NSSTR("small")), -56);
    EXPECT_EQ(archive->decodeInt32ForKey(NSSTR("quality")), -56);
    EXPECT_EQ(archive->decodeInt32ForKey(NSSTR("medium")), -5536);
    EXPECT_EQ(archive->decodeInt32ForKey(NSSTR("big")), -294967296);
    // The key is the property's name, not its getter's.
    EXPECT_TRUE(archive->decodeBoolForKey(NSSTR("hidden")));
    EXPECT_FALSE(archive->containsValueForKey(NSSTR("isHidden")));
    EXPECT_FALSE(archive->containsValueForKey(NSSTR("m_hidden")));
    // Structures as values; nil objects as nil.
    Ref<NSObject> selection = archive->decodeObjectForKey(NSSTR("selection"));
    auto* value = dyn_cast<NSValue>(selection.get());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->rangeValue(), NSMakeRange(0, 0));
    EXPECT_FALSE(archive->decodeObjectForKey(NSSTR("title")));
}

TEST_F(NSCodingHVFoundation, CodesTheSevenStructuresAsValues)
{
    Ref<StructureKinds> object = make<StructureKinds>();
    object->setRange(NSMakeRange(5, 6));
    object->setPoint(CGPointMake(1, 2));
    object->setSize(CGSizeMake(3, 4));
    object->setRect(CGRectMake(5, 6, 7, 8));
    object->setTransform(CGAffineTransformMake(1, 2, 3, 4, 5, 6));
    object->setInsets(UIEdgeInsetsMake(1, 2, 3, 4));
    object->setOffset(UIOffsetMake(-1, 9));
    Ref<NSKeyedUnarchiver> archive = archiveOfLevel(object.get(), StructureKinds::classObject());
    EXPECT_TRUE(CGAffineTransformEqualToTransform(CGAffineTransformValue(dyn_cast<NSValue>(archive->decodeObjectForKey(NSSTR("transform")).get())), CGAffineTransformMake(1, 2, 3, 4, 5, 6)));

    Ref<StructureKinds> copy = make<StructureKinds>();
    hv::HVDecodePropertiesWithCoder(copy.get(), StructureKinds::classObject(), archive.get());
    EXPECT_EQ(copy->range(), NSMakeRange(5, 6));
    EXPECT_TRUE(CGPointEqualToPoint(copy->point(), CGPointMake(1, 2)));
    EXPECT_TRUE(CGSizeEqualToSize(copy->size(), CGSizeMake(3, 4)));
    EXPECT_TRUE(CGRectEqualToRect(copy->rect(), CGRectMake(5, 6, 7, 8)));
    EXPECT_TRUE(CGAffineTransformEqualToTransform(copy->transform(), CGAffineTransformMake(1, 2, 3, 4, 5, 6)));
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(copy->insets(), UIEdgeInsetsMake(1, 2, 3, 4)));
    EXPECT_TRUE(UIOffsetEqualToOffset(copy->offset(), UIOffsetMake(-1, 9)));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(NSCodingHVFoundation, MissingKeysDecodeAsZero)
{
    Ref<Tally> tally = make<Tally>();
    tally->setCount(3);
    tally->setLabel(NSSTR("x"));
    Tally::s_log.clear();
    Ref<NSData> empty = NSKeyedArchiver::archivedDataWithRootObject(nullptr);
    auto unarchiver = make<NSKeyedUnarchiver>(empty.get());
    hv::HVDecodePropertiesWithCoder(tally.get(), Tally::classObject(), unarchiver.get());
    EXPECT_EQ(tally->count(), 0);
    EXPECT_FALSE(tally->label());
    EXPECT_EQ(Tally::s_log, (std::vector<std::string> { "set 0" }));

    Ref<StructureKinds> structures = make<StructureKinds>();
    structures->setRect(CGRectMake(1, 2, 3, 4));
    hv::HVDecodePropertiesWithCoder(structures.get(), StructureKinds::classObject(), make<RecordingCoder>().get());
    EXPECT_TRUE(CGRectEqualToRect(structures->rect(), CGRectZero));
    // All zero, not the identity that a default transform is.
    CGAffineTransform transform = structures->transform();
    EXPECT_EQ(transform.a, 0);
    EXPECT_EQ(transform.d, 0);
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(NSCodingHVFoundation, AccessorHookChoosesBetweenAccessorsAndVariables)
{
    struct Case {
        bool useAccessors;
        std::vector<std::string> log;
    } cases[] = {
        { true, { "get count", "set 11" } },
        { false, {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.useAccessors);
        Tally::s_useAccessors = test.useAccessors;
        Tally::s_log.clear();
        Ref<Tally> tally = make<Tally>();
        tally->setCount(11);
        tally->setLabel(NSSTR("eleven"));
        Ref<Tally> copy = roundTrip<Tally>(tally.get());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->count(), 11);
        EXPECT_TRUE(copy->label()->isEqual(NSSTR("eleven")));
        EXPECT_EQ(Tally::s_log, test.log);
    }
    Tally::s_useAccessors = true;
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(NSCodingHVFoundation, SkipSetAndPropertyHooksOfTheCodedLevel)
{
    Ref<TitledClip> clip = make<TitledClip>();
    clip->setName(NSSTR("intro"));
    clip->setDuration(2.5);
    clip->setCache(NSSTR("stale"));
    clip->setSubtitle(NSSTR("sub"));

    Ref<NSKeyedUnarchiver> clipLevel = archiveOfLevel(clip.get(), Clip::classObject());
    // Skipped, coded by its own hook, and read through the subclass's getter.
    EXPECT_FALSE(clipLevel->containsValueForKey(NSSTR("cache")));
    EXPECT_FALSE(clipLevel->containsValueForKey(NSSTR("duration")));
    EXPECT_TRUE(clipLevel->decodeObjectForKey(NSSTR("length"))->isEqual(NSSTR("2.5s")));
    EXPECT_TRUE(clipLevel->decodeObjectForKey(NSSTR("name"))->isEqual(NSSTR("INTRO")));
    // The superclass's properties are not the subclass level's business.
    EXPECT_FALSE(clipLevel->containsValueForKey(NSSTR("subtitle")));
    EXPECT_FALSE(archiveOfLevel(clip.get(), TitledClip::classObject())->containsValueForKey(NSSTR("length")));

    Ref<TitledClip> copy = roundTrip<TitledClip>(clip.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->name()->isEqual(NSSTR("INTRO")));
    EXPECT_EQ(copy->duration(), 2.5);
    EXPECT_FALSE(copy->cache());
    // The subclass level skips everything of its own.
    EXPECT_FALSE(copy->subtitle());
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(NSCodingHVFoundation, ClassWithoutPropertiesCodesNothing)
{
    Ref<NonEmpty> object = make<NonEmpty>();
    object->setCount(4);
    auto coder = make<RecordingCoder>();
    hv::HVEncodePropertiesWithCoder(object.get(), Empty::classObject(), coder.get());
    EXPECT_EQ(coder->values()->count(), 0u);
    hv::HVDecodePropertiesWithCoder(object.get(), Empty::classObject(), coder.get());
    EXPECT_EQ(object->count(), 4);
}

TEST_F(NSCodingHVFoundation, UncodableTypesAreLeftOutAndReported)
{
    Ref<Uncodable> object = make<Uncodable>();
    object->setKept(5);
    auto coder = make<RecordingCoder>();
    hv::HVEncodePropertiesWithCoder(object.get(), Uncodable::classObject(), coder.get());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> {
        "unencodable type: property=cString, type=*",
        "unencodable type: property=action, type=:",
        "unencodable type: property=kind, type=#",
        "unencodable type: property=pointer, type=^i",
        "unencodable type: property=tag, type=(?)",
        "unencodable structure: property=span, type={?=ii}",
    }));
    EXPECT_EQ(coder->values()->count(), 1u);
    EXPECT_TRUE(coder->values()->objectForKey(NSSTR("kept"))->isEqual(NSNumber::numberWithInt(5)));

    Ref<Uncodable> copy = make<Uncodable>();
    hv::HVDecodePropertiesWithCoder(copy.get(), Uncodable::classObject(), coder.get());
    std::vector<std::string> decoding = takeAssertionReasons();
    ASSERT_EQ(decoding.size(), 6u);
    EXPECT_EQ(decoding[0], "undecodable type: property=cString, type=*");
    EXPECT_EQ(decoding[5], "undecodable structure: property=span, type={?=ii}");

    // Silent with assertions off; the same properties are left out.
    HVAssertionsEnabled = false;
    auto quiet = make<RecordingCoder>();
    hv::HVEncodePropertiesWithCoder(object.get(), Uncodable::classObject(), quiet.get());
    EXPECT_EQ(quiet->values()->count(), 1u);
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(NSCodingHVFoundation, ReportsWhatCannotBeReachedAndAForeignObject)
{
    Ref<Sealed> sealed = make<Sealed>();
    auto coder = make<RecordingCoder>();
    hv::HVEncodePropertiesWithCoder(sealed.get(), Sealed::classObject(), coder.get());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "(useAccessors_ || useIvars_)", "ungettable property: count" }));
    EXPECT_EQ(coder->values()->count(), 0u);

    // Decoding has no hooks on this class, so it goes through the setter.
    coder->encodeInt32(8, NSSTR("count"));
    hv::HVDecodePropertiesWithCoder(sealed.get(), Sealed::classObject(), coder.get());
    EXPECT_TRUE(takeAssertionReasons().empty());
    EXPECT_EQ(sealed->count(), 8);

    // An object that is not of the class is not touched.
    Ref<Tally> tally = make<Tally>();
    tally->setCount(2);
    hv::HVDecodePropertiesWithCoder(tally.get(), Sealed::classObject(), coder.get());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "([objectCls_ isSubclassOfClass:cls_])" }));
    EXPECT_EQ(tally->count(), 2);
}
