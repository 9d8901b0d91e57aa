// KeyedArchiverTests.cpp: keyed archives written and read back, the archive's
// layout, shared objects and cycles, and damaged archives.
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSUUID.h>
#include <Foundation/NSValue.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// CoreGraphics's geometry, as NSValue knows it by its type names.
struct CGPoint {
    float x;
    float y;
};
struct CGSize {
    float width;
    float height;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};
struct CGAffineTransform {
    float a, b, c, d, tx, ty;
};
struct UIEdgeInsets {
    float top, left, bottom, right;
};
struct UIOffset {
    float horizontal, vertical;
};

namespace {

// A node of a tree whose children point back to their parent (weakly, as
// a conditional reference).
class CodingTestNode : public NSObject, public NSSecureCoding {
    OBJC_CLASS(CodingTestNode, NSObject, NSSecureCoding)
public:
    Ref<NSString> name;
    Ref<NSMutableArray> children = make<NSMutableArray>();
    Weak<CodingTestNode> parent;

    void encodeWithCoder(NSCoder* coder) const override
    {
        coder->encodeObject(name, NSSTR("name"));
        coder->encodeObject(children, NSSTR("children"));
        coder->encodeConditionalObject(parent.lock().get(), NSSTR("parent"));
    }

    static Ref<NSObject> nodeWithCoder(NSCoder* coder)
    {
        Ref<CodingTestNode> node = make<CodingTestNode>();
        coder->setObjectBeingDecoded(node);
        node->name = cast<NSString>(coder->decodeObjectOfClass(NSString::classObject(), NSSTR("name")));
        node->children = cast<NSMutableArray>(coder->decodeObjectOfClass(NSMutableArray::classObject(), NSSTR("children")));
        node->parent = cast<CodingTestNode>(coder->decodeObjectOfClass(CodingTestNode::classObject(), NSSTR("parent")));
        return node;
    }
};

// Every scalar kind, made by its initWithCoder: constructor.
class CodingTestScalars : public NSObject, public NSSecureCoding {
    OBJC_CLASS(CodingTestScalars, NSObject, NSSecureCoding)
public:
    CodingTestScalars() = default;
    explicit CodingTestScalars(NSCoder* coder)
        : flag(coder->decodeBoolForKey(NSSTR("flag")))
        , small(coder->decodeIntForKey(NSSTR("small")))
        , exact(coder->decodeInt32ForKey(NSSTR("exact")))
        , wide(coder->decodeInt64ForKey(NSSTR("wide")))
        , integer(coder->decodeIntegerForKey(NSSTR("integer")))
        , single(coder->decodeFloatForKey(NSSTR("single")))
        , real(coder->decodeDoubleForKey(NSSTR("real")))
    {
        NSUInteger length = 0;
        const uint8_t* raw = coder->decodeBytesForKey(NSSTR("$bytes"), &length);
        bytes.assign(reinterpret_cast<const char*>(raw), length);
    }

    void encodeWithCoder(NSCoder* coder) const override
    {
        coder->encodeBool(flag, NSSTR("flag"));
        coder->encodeInt(small, NSSTR("small"));
        coder->encodeInt32(exact, NSSTR("exact"));
        coder->encodeInt64(wide, NSSTR("wide"));
        coder->encodeInteger(integer, NSSTR("integer"));
        coder->encodeFloat(single, NSSTR("single"));
        coder->encodeDouble(real, NSSTR("real"));
        coder->encodeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<NSUInteger>(bytes.size()), NSSTR("$bytes"));
    }

    bool flag { false };
    int small { 0 };
    int32_t exact { 0 };
    int64_t wide { 0 };
    NSInteger integer { 0 };
    float single { 0 };
    double real { 0 };
    std::string bytes;
};

// Encodes `keyCount` integer keys (each even one negated). With
// `encodesTwice`, it encodes them all first as they are and then the even
// ones again: an equal key keeps its place and takes the later value, so
// the archives are the same.
class CodingTestRepeatedKeys : public NSObject, public NSCoding {
    OBJC_CLASS(CodingTestRepeatedKeys, NSObject, NSCoding)
public:
    CodingTestRepeatedKeys() = default;
    explicit CodingTestRepeatedKeys(NSCoder* coder)
    {
        for (int i = 0; coder->containsValueForKey(keyName(i)); ++i)
            values.push_back(coder->decodeIntForKey(keyName(i)));
    }

    void encodeWithCoder(NSCoder* coder) const override
    {
        for (int i = 0; i < keyCount; ++i)
            coder->encodeInt(encodesTwice || i % 2 ? i : -i, keyName(i));
        for (int i = 0; encodesTwice && i < keyCount; i += 2)
            coder->encodeInt(-i, keyName(i));
    }

    static Ref<NSString> keyName(int i) { return NSString::stringWithFormat("key%d", i); }

    int keyCount { 0 };
    bool encodesTwice { false };
    std::vector<int> values;
};

// Adopts NSCoding but not NSSecureCoding.
class CodingTestInsecure : public NSObject, public NSCoding {
    OBJC_CLASS(CodingTestInsecure, NSObject, NSCoding)
public:
    CodingTestInsecure() = default;
    explicit CodingTestInsecure(NSCoder*) { }
    void encodeWithCoder(NSCoder*) const override { }
};

}

OBJC_REGISTER_CLASS(CodingTestNode)
OBJC_REGISTER_CODING_WITH(CodingTestNode, &CodingTestNode::nodeWithCoder)
OBJC_REGISTER_CLASS(CodingTestScalars)
OBJC_REGISTER_CODING(CodingTestScalars)
OBJC_REGISTER_CLASS(CodingTestInsecure)
OBJC_REGISTER_CODING(CodingTestInsecure)
OBJC_REGISTER_CLASS(CodingTestRepeatedKeys)
OBJC_REGISTER_CODING(CodingTestRepeatedKeys)

namespace {

Ref<NSData> dataOf(std::string_view text)
{
    return NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size()));
}

Ref<NSData> archive(NSObject* root, NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0)
{
    Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>();
    archiver->setOutputFormat(format);
    archiver->encodeObject(root, NSSTR("root"));
    return archiver->encodedData();
}

Ref<NSDictionary> plistOf(NSData* archive)
{
    Ref<NSObject> plist = NSPropertyListSerialization::propertyListWithData(archive, NSPropertyListImmutable, nullptr, nullptr);
    return Ref<NSDictionary>(dyn_cast<NSDictionary>(plist.get()));
}

// The name of the exception the block raised, or "none".
std::string raisedName(const std::function<void()>& block)
{
    try {
        block();
    } catch (const ObjCException& e) {
        return e.exception()->name()->utf8();
    }
    return "none";
}

Ref<NSMutableIndexSet> twoRanges()
{
    Ref<NSMutableIndexSet> set = make<NSMutableIndexSet>();
    set->addIndexesInRange(NSMakeRange(2, 3));
    set->addIndexesInRange(NSMakeRange(400, 1000));
    return set;
}

TEST(KeyedArchiver, RoundTripKeepsValuesAndClasses)
{
    Ref<NSURL> base = NSURL::URLWithString(NSSTR("https://example.com/a/"));
    struct Case {
        const char* name;
        Ref<NSObject> object;
    } cases[] = {
        { "string", NSSTR("plain") },
        { "non-ASCII string", NSString::stringWithUTF8String("gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80") },
        { "mutable string", NSMutableString::stringWithString(NSSTR("grows")) },
        { "integer", NSNumber::numberWithInt(-42) },
        { "long long", NSNumber::numberWithLongLong(1ll << 40) },
        { "double", NSNumber::numberWithDouble(2.5) },
        { "bool", NSNumber::numberWithBool(true) },
        { "data", NSData::dataWithBytes("\x00\x01\xff", 3) },
        { "mutable data", NSMutableData::dataWithBytes("ab", 2) },
        { "date", make<NSDate>(123456.75) },
        { "null", Ref<NSObject>(NSNull::null()) },
        { "array", NSArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithInt(1) }) },
        { "mutable array", NSMutableArray::arrayWithObjects({ NSSTR("a") }) },
        { "empty array", NSArray::array() },
        { "dictionary", NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("k"), NSSTR("v") }, { NSSTR("n"), NSNumber::numberWithInt(2) } }) },
        { "mutable dictionary", NSMutableDictionary::dictionaryWithKeysAndObjects({ { NSSTR("k"), NSMutableArray::array() } }) },
        { "set", NSSet::setWithObjects({ NSSTR("x"), NSSTR("y") }) },
        { "mutable set", NSMutableSet::setWithObjects({ NSSTR("x") }) },
        { "ordered set", NSOrderedSet::orderedSetWithObjects({ NSSTR("b"), NSSTR("a") }) },
        { "mutable ordered set", NSMutableOrderedSet::orderedSetWithArray(NSArray::arrayWithObjects({ NSSTR("z") })) },
        { "URL", NSURL::URLWithString(NSSTR("https://example.com/path?q=1")) },
        { "relative URL", NSURL::URLWithString(NSSTR("b/c"), base) },
        { "UUID", NSUUID::UUID() },
        { "index set", NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(5, 10)) },
        { "index set of two ranges", twoRanges()->copy() },
        { "mutable index set", twoRanges() },
        { "empty index set", NSIndexSet::indexSet() },
        { "range value", NSValue::valueWithRange(NSMakeRange(3, 9)) },
        { "point value", NSValue::valueWithValue(CGPoint { 1.5f, -2 }) },
        { "size value", NSValue::valueWithValue(CGSize { 320, 0.125f }) },
        { "rectangle value", NSValue::valueWithValue(CGRect { { 0.1f, -2.5f }, { 1234.567f, 1e-7f } }) },
        { "affine transform value", NSValue::valueWithValue(CGAffineTransform { 0.5f, -1, 1e-3f, 2, 10.25f, -7 }) },
        { "edge insets value", NSValue::valueWithValue(UIEdgeInsets { 1, 2.5f, -3, 4e6f }) },
        { "offset value", NSValue::valueWithValue(UIOffset { -0.1f, 8 }) },
    };
    for (const Case& c : cases) {
        for (NSPropertyListFormat format : { NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0 }) {
            SCOPED_TRACE(std::string(c.name) + (format == NSPropertyListXMLFormat_v1_0 ? " (XML)" : " (binary)"));
            Ref<NSObject> copy = NSKeyedUnarchiver::unarchiveObjectWithData(archive(c.object, format));
            ASSERT_TRUE(copy);
            EXPECT_TRUE(copy->isEqual(c.object)) << copy->description()->utf8() << " vs " << c.object->description()->utf8();
            bool isNumber = dyn_cast<NSNumber>(c.object.get());
            if (!isNumber) {
                EXPECT_STREQ(class_getName(copy->getClass()), class_getName(c.object->getClass()));
            }
        }
    }
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(archive(nullptr)));

    // Errors compare by identity: compare their parts.
    Ref<NSError> error = NSError::errorWithDomain(NSSTR("TestDomain"), 7, NSDictionary::dictionaryWithObject(NSSTR("why"), NSSTR("reason")));
    Ref<NSObject> decoded = NSKeyedUnarchiver::unarchiveObjectWithData(archive(error));
    auto* copy = dyn_cast<NSError>(decoded.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->domain()->isEqual(NSSTR("TestDomain")));
    EXPECT_EQ(copy->code(), 7);
    EXPECT_TRUE(copy->userInfo()->isEqual(error->userInfo()));
}

TEST(KeyedArchiver, ScalarsRoundTripAndMissingKeysGiveZero)
{
    Ref<CodingTestScalars> scalars = make<CodingTestScalars>();
    scalars->flag = true;
    scalars->small = -7;
    scalars->exact = INT32_MIN;
    scalars->wide = INT64_MAX;
    scalars->integer = 123456;
    scalars->single = 0.25f;
    scalars->real = -1e300;
    scalars->bytes = std::string("\0x\xff", 3);
    Ref<NSObject> decoded = NSKeyedUnarchiver::unarchiveObjectWithData(archive(scalars));
    auto* copy = dyn_cast<CodingTestScalars>(decoded.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->small, -7);
    EXPECT_EQ(copy->exact, INT32_MIN);
    EXPECT_EQ(copy->wide, INT64_MAX);
    EXPECT_EQ(copy->integer, 123456);
    EXPECT_EQ(copy->single, 0.25f);
    EXPECT_EQ(copy->real, -1e300);
    EXPECT_EQ(copy->bytes, std::string("\0x\xff", 3));

    // An archive of an empty object: every key is missing.
    Ref<CodingTestInsecure> empty = make<CodingTestInsecure>();
    Ref<NSData> data = archive(empty);
    Ref<NSKeyedUnarchiver> unarchiver = make<NSKeyedUnarchiver>(data);
    EXPECT_FALSE(unarchiver->containsValueForKey(NSSTR("absent")));
    EXPECT_EQ(unarchiver->decodeInt32ForKey(NSSTR("absent")), 0);
    EXPECT_FALSE(unarchiver->decodeBoolForKey(NSSTR("absent")));
    EXPECT_EQ(unarchiver->decodeDoubleForKey(NSSTR("absent")), 0);
    EXPECT_FALSE(unarchiver->decodeObjectForKey(NSSTR("absent")));
    NSUInteger length = 99;
    EXPECT_EQ(unarchiver->decodeBytesForKey(NSSTR("absent"), &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(KeyedArchiver, WrongKindsRaise)
{
    Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>();
    archiver->encodeObject(NSSTR("text"), NSSTR("string"));
    archiver->encodeInt64(1ll << 40, NSSTR("large"));
    archiver->encodeInt(5, NSSTR("number"));
    archiver->encodeObject(NSNumber::numberWithInt(3), NSSTR("boxed"));
    Ref<NSKeyedUnarchiver> unarchiver = make<NSKeyedUnarchiver>(archiver->encodedData());
    struct Case {
        const char* name;
        std::function<void()> decode;
        const char* exception;
    } cases[] = {
        { "int of a string reference", [&] { unarchiver->decodeIntForKey(NSSTR("string")); }, "NSInvalidUnarchiveOperationException" },
        { "object of a number", [&] { unarchiver->decodeObjectForKey(NSSTR("number")); }, "NSInvalidUnarchiveOperationException" },
        { "bytes of a number", [&] { unarchiver->decodeBytesForKey(NSSTR("number"), nullptr); }, "NSInvalidUnarchiveOperationException" },
        { "int32 of a 64-bit value", [&] { unarchiver->decodeInt32ForKey(NSSTR("large")); }, "NSRangeException" },
        { "object of another class", [&] { unarchiver->decodeObjectOfClass(NSString::classObject(), NSSTR("boxed")); }, "NSInvalidUnarchiveOperationException" },
        { "int64 of a 64-bit value", [&] { EXPECT_EQ(unarchiver->decodeInt64ForKey(NSSTR("large")), 1ll << 40); }, "none" },
        { "double of an integer", [&] { EXPECT_EQ(unarchiver->decodeDoubleForKey(NSSTR("number")), 5.0); }, "none" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raisedName(c.decode), c.exception);
    }
    unarchiver->finishDecoding();
    EXPECT_EQ(raisedName([&] { unarchiver->decodeIntForKey(NSSTR("number")); }), "NSInvalidUnarchiveOperationException");
}

TEST(KeyedArchiver, ArchiveLayout)
{
    NSString* shared = NSSTR("shared");
    Ref<NSMutableArray> root = NSMutableArray::arrayWithObjects({ shared, shared });
    Ref<NSData> data = archive(root);
    ASSERT_GE(data->length(), 8u);
    EXPECT_EQ(data->view().substr(0, 8), "bplist00");
    EXPECT_EQ(archive(root, NSPropertyListXMLFormat_v1_0)->view().substr(0, 5), "<?xml");

    Ref<NSDictionary> plist = plistOf(data);
    ASSERT_TRUE(plist);
    EXPECT_TRUE(plist->objectForKey(NSSTR("$archiver"))->isEqual(NSSTR("NSKeyedArchiver")));
    EXPECT_TRUE(plist->objectForKey(NSSTR("$version"))->isEqual(NSNumber::numberWithInt(100000)));
    auto* objects = dyn_cast<NSArray>(plist->objectForKey(NSSTR("$objects")));
    ASSERT_TRUE(objects);
    // "$null", the array, the one string, the class description.
    ASSERT_EQ(objects->count(), 4u);
    EXPECT_TRUE(objects->objectAtIndex(0)->isEqual(NSSTR("$null")));
    auto* top = dyn_cast<NSDictionary>(plist->objectForKey(NSSTR("$top")));
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->objectForKey(NSSTR("root"))->isEqual(NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(1), NSSTR("CF$UID"))));
    auto* array = dyn_cast<NSDictionary>(objects->objectAtIndex(1));
    ASSERT_TRUE(array);
    Ref<NSDictionary> stringUID = NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(2), NSSTR("CF$UID"));
    EXPECT_TRUE(array->objectForKey(NSSTR("NS.objects"))->isEqual(NSArray::arrayWithObjects({ stringUID, stringUID })));
    EXPECT_TRUE(objects->objectAtIndex(2)->isEqual(NSSTR("shared")));
    auto* description = dyn_cast<NSDictionary>(objects->objectAtIndex(3));
    ASSERT_TRUE(description);
    EXPECT_TRUE(description->objectForKey(NSSTR("$classname"))->isEqual(NSSTR("NSMutableArray")));
    EXPECT_TRUE(description->objectForKey(NSSTR("$classes"))->isEqual(NSArray::arrayWithObjects({ NSSTR("NSMutableArray"), NSSTR("NSArray"), NSSTR("NSObject") })));
}

TEST(KeyedArchiver, SharedObjectsAndCyclesComeBackShared)
{
    Ref<NSMutableArray> inner = NSMutableArray::arrayWithObjects({ NSSTR("x") });
    Ref<NSMutableArray> outer = NSMutableArray::arrayWithObjects({ inner, inner });
    Ref<NSMutableDictionary> holder = make<NSMutableDictionary>();
    holder->setObject(outer, NSSTR("back"));
    outer->addObject(holder); // outer -> holder -> outer

    Ref<NSObject> decoded = NSKeyedUnarchiver::unarchiveObjectWithData(archive(outer));
    outer->removeAllObjects();
    auto* copy = dyn_cast<NSMutableArray>(decoded.get());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->count(), 3u);
    EXPECT_EQ(copy->objectAtIndex(0), copy->objectAtIndex(1));
    auto* copiedHolder = dyn_cast<NSDictionary>(copy->objectAtIndex(2));
    ASSERT_TRUE(copiedHolder);
    EXPECT_EQ(copiedHolder->objectForKey(NSSTR("back")), copy);
    copy->removeAllObjects();
}

TEST(KeyedArchiver, ConditionalObjectsAreKeptOnlyWhenEncodedElsewhere)
{
    Ref<CodingTestNode> parent = make<CodingTestNode>();
    parent->name = NSSTR("parent");
    Ref<CodingTestNode> child = make<CodingTestNode>();
    child->name = NSSTR("child");
    child->parent = parent;
    parent->children->addObject(child);

    // The whole tree: the child's parent resolves to the decoded parent.
    Ref<NSObject> decoded = NSKeyedUnarchiver::unarchiveObjectWithData(archive(parent));
    auto* tree = dyn_cast<CodingTestNode>(decoded.get());
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->children->count(), 1u);
    auto* decodedChild = dyn_cast<CodingTestNode>(tree->children->objectAtIndex(0));
    ASSERT_TRUE(decodedChild);
    EXPECT_TRUE(decodedChild->name->isEqual(NSSTR("child")));
    EXPECT_EQ(decodedChild->parent.lock().get(), tree);

    // The child alone: its parent was only referenced conditionally.
    Ref<NSObject> alone = NSKeyedUnarchiver::unarchiveObjectWithData(archive(child));
    auto* aloneChild = dyn_cast<CodingTestNode>(alone.get());
    ASSERT_TRUE(aloneChild);
    EXPECT_FALSE(aloneChild->parent.lock());
    Ref<NSDictionary> plist = plistOf(archive(child));
    auto* objects = dyn_cast<NSArray>(plist->objectForKey(NSSTR("$objects")));
    ASSERT_TRUE(objects);
    for (NSObject* object : *objects)
        EXPECT_FALSE(object->isEqual(NSSTR("parent")));
}

TEST(KeyedArchiver, ConditionalReferenceToAnObjectWrittenLaterResolvesToIt)
{
    Ref<NSMutableArray> shared = NSMutableArray::arrayWithObjects({ NSSTR("x") });
    for (NSPropertyListFormat format : { NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0 }) {
        SCOPED_TRACE(format == NSPropertyListXMLFormat_v1_0 ? "XML" : "binary");
        Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>();
        archiver->setOutputFormat(format);
        archiver->encodeConditionalObject(shared, NSSTR("weak"));
        archiver->encodeConditionalObject(NSSTR("never written"), NSSTR("dropped"));
        archiver->encodeObject(shared, NSSTR("strong"));
        Ref<NSKeyedUnarchiver> unarchiver = make<NSKeyedUnarchiver>(archiver->encodedData());
        Ref<NSObject> strong = unarchiver->decodeObjectForKey(NSSTR("strong"));
        ASSERT_TRUE(strong);
        EXPECT_TRUE(strong->isEqual(shared));
        EXPECT_EQ(unarchiver->decodeObjectForKey(NSSTR("weak")).get(), strong.get());
        EXPECT_TRUE(unarchiver->containsValueForKey(NSSTR("dropped")));
        EXPECT_FALSE(unarchiver->decodeObjectForKey(NSSTR("dropped")));
    }
}

TEST(KeyedArchiver, KeyEncodedAgainKeepsItsPlaceAndTakesTheLaterValue)
{
    // Few keys, and more than an object's keys are searched one by one.
    for (int keyCount : { 5, 40 }) {
        for (NSPropertyListFormat format : { NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0 }) {
            SCOPED_TRACE(std::to_string(keyCount) + (format == NSPropertyListXMLFormat_v1_0 ? " keys, XML" : " keys, binary"));
            Ref<CodingTestRepeatedKeys> once = make<CodingTestRepeatedKeys>();
            once->keyCount = keyCount;
            Ref<CodingTestRepeatedKeys> twice = make<CodingTestRepeatedKeys>();
            twice->keyCount = keyCount;
            twice->encodesTwice = true;
            Ref<NSData> data = archive(twice, format);
            EXPECT_TRUE(data->isEqual(archive(once, format)));
            Ref<NSObject> decoded = NSKeyedUnarchiver::unarchiveObjectWithData(data);
            auto* copy = dyn_cast<CodingTestRepeatedKeys>(decoded.get());
            ASSERT_TRUE(copy);
            ASSERT_EQ(copy->values.size(), static_cast<size_t>(keyCount));
            for (int i = 0; i < keyCount; ++i)
                EXPECT_EQ(copy->values[static_cast<size_t>(i)], i % 2 ? i : -i) << "key" << i;
        }
    }
}

TEST(KeyedArchiver, ReadsHandWrittenXMLArchive)
{
    // A dictionary {"title": "Hi", "tags": (mutable) ["a", "a"]} with the key
    // "$count" escaped as the archiver escapes it.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>$archiver</key><string>NSKeyedArchiver</string>
	<key>$version</key><integer>100000</integer>
	<key>$top</key>
	<dict>
		<key>root</key><dict><key>CF$UID</key><integer>1</integer></dict>
		<key>$$count</key><integer>2</integer>
	</dict>
	<key>$objects</key>
	<array>
		<string>$null</string>
		<dict>
			<key>NS.keys</key>
			<array><dict><key>CF$UID</key><integer>2</integer></dict><dict><key>CF$UID</key><integer>4</integer></dict></array>
			<key>NS.objects</key>
			<array><dict><key>CF$UID</key><integer>3</integer></dict><dict><key>CF$UID</key><integer>5</integer></dict></array>
			<key>$class</key><dict><key>CF$UID</key><integer>8</integer></dict>
		</dict>
		<string>title</string>
		<string>Hi</string>
		<string>tags</string>
		<dict>
			<key>NS.objects</key>
			<array><dict><key>CF$UID</key><integer>6</integer></dict><dict><key>CF$UID</key><integer>6</integer></dict></array>
			<key>$class</key><dict><key>CF$UID</key><integer>7</integer></dict>
		</dict>
		<string>a</string>
		<dict>
			<key>$classname</key><string>NSMutableArray</string>
			<key>$classes</key><array><string>NSMutableArray</string><string>NSArray</string><string>NSObject</string></array>
		</dict>
		<dict>
			<key>$classname</key><string>NSDictionary</string>
			<key>$classes</key><array><string>NSDictionary</string><string>NSObject</string></array>
		</dict>
	</array>
</dict>
</plist>
)";
    Ref<NSKeyedUnarchiver> unarchiver = make<NSKeyedUnarchiver>(dataOf(xml));
    EXPECT_EQ(unarchiver->decodeIntForKey(NSSTR("$count")), 2);
    Ref<NSObject> root = unarchiver->decodeObjectForKey(NSSTR("root"));
    auto* dictionary = dyn_cast<NSDictionary>(root.get());
    ASSERT_TRUE(dictionary);
    EXPECT_FALSE(dyn_cast<NSMutableDictionary>(root.get()));
    EXPECT_TRUE(dictionary->objectForKey(NSSTR("title"))->isEqual(NSSTR("Hi")));
    auto* tags = dyn_cast<NSMutableArray>(dictionary->objectForKey(NSSTR("tags")));
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->count(), 2u);
    EXPECT_EQ(tags->objectAtIndex(0), tags->objectAtIndex(1));
}

TEST(KeyedArchiver, DamagedArchivesRaise)
{
    auto withObjects = [](const char* objects) {
        return std::string(R"(<?xml version="1.0"?><plist><dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$version</key><integer>100000</integer><key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict><key>$objects</key><array><string>$null</string>)") + objects + "</array></dict></plist>";
    };
    const char* classDescription = "<dict><key>$classname</key><string>NSArray</string></dict>";
    struct Case {
        const char* name;
        Ref<NSData> data;
        const char* exception;
    } cases[] = {
        { "nil data", nullptr, "NSInvalidArgumentException" },
        { "empty data", NSData::data(), "NSInvalidArgumentException" },
        { "not a property list", dataOf("garbage"), "NSInvalidArgumentException" },
        { "a property list that is not an archive", dataOf("<plist><array/></plist>"), "NSInvalidArgumentException" },
        { "a foreign archiver", dataOf(R"(<plist><dict><key>$archiver</key><string>Other</string><key>$version</key><integer>1</integer><key>$top</key><dict/><key>$objects</key><array><string>$null</string></array></dict></plist>)"), "NSInvalidArgumentException" },
        { "root beyond the objects", dataOf(withObjects("")), "NSInvalidUnarchiveOperationException" },
        { "object without a class", dataOf(withObjects("<dict/>")), "NSInvalidUnarchiveOperationException" },
        { "class reference beyond the objects", dataOf(withObjects("<dict><key>$class</key><dict><key>CF$UID</key><integer>9</integer></dict></dict>")), "NSInvalidUnarchiveOperationException" },
        { "unknown class", dataOf(withObjects("<dict><key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict></dict><dict><key>$classname</key><string>NoSuchClass</string></dict>")), "NSInvalidUnarchiveOperationException" },
        { "elements that are not references", dataOf(withObjects((std::string("<dict><key>NS.objects</key><array><integer>1</integer></array><key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict></dict>") + classDescription).c_str())), "NSInvalidUnarchiveOperationException" },
        { "an array that holds itself", dataOf(withObjects((std::string("<dict><key>NS.objects</key><array><dict><key>CF$UID</key><integer>1</integer></dict></array><key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict></dict>") + classDescription).c_str())), "NSInvalidUnarchiveOperationException" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(c.data); }), c.exception);
    }
}

TEST(KeyedArchiver, TruncatedAndCorruptedArchivesRaiseOrDecode)
{
    Ref<NSMutableDictionary> root = make<NSMutableDictionary>();
    root->setObject(NSArray::arrayWithObjects({ NSSTR("one"), NSNumber::numberWithInt(2), make<NSDate>(3.0) }), NSSTR("list"));
    root->setObject(NSMutableString::stringWithString(NSSTR("text")), NSSTR("text"));
    std::string bytes(archive(root)->view());
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        EXPECT_NE(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(dataOf(bytes.substr(0, length))); }), "none");
    }
    for (size_t position = 0; position < bytes.size(); ++position) {
        for (char replacement : { '\0', '\xff', '\x0f' }) {
            std::string corrupted = bytes;
            corrupted[position] = replacement;
            // Either outcome is fine; it must not crash or read out of bounds.
            try {
                NSKeyedUnarchiver::unarchiveObjectWithData(dataOf(corrupted));
            } catch (const ObjCException&) {
            }
        }
    }
}

TEST(KeyedArchiver, SecureCodingRefusesOtherClasses)
{
    Ref<NSKeyedArchiver> secure = make<NSKeyedArchiver>(true);
    EXPECT_EQ(raisedName([&] { secure->encodeObject(make<CodingTestInsecure>(), NSSTR("root")); }), "NSInvalidArgumentException");
    secure->encodeObject(NSArray::arrayWithObjects({ NSSTR("fine") }), NSSTR("ok"));

    Ref<NSKeyedUnarchiver> unarchiver = make<NSKeyedUnarchiver>(archive(make<CodingTestInsecure>()));
    unarchiver->setRequiresSecureCoding(true);
    EXPECT_EQ(raisedName([&] { unarchiver->decodeObjectForKey(NSSTR("root")); }), "NSInvalidUnarchiveOperationException");
}

TEST(KeyedArchiver, WritesIntoMutableDataAndFiles)
{
    Ref<NSMutableData> data = NSMutableData::data();
    Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>(data.get());
    archiver->encodeObject(NSSTR("value"), NSSTR("root"));
    archiver->finishEncoding();
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData(data)->isEqual(NSSTR("value")));
    EXPECT_EQ(raisedName([&] { archiver->encodeInt(1, NSSTR("late")); }), "NSInvalidArgumentException");

    Ref<NSString> path = NSTemporaryDirectory()->stringByAppendingPathComponent(NSSTR("archive.plist"));
    Ref<NSArray> root = NSArray::arrayWithObjects({ NSSTR("saved") });
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject(root, path));
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithFile(path)->isEqual(root));
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithFile(NSTemporaryDirectory()->stringByAppendingPathComponent(NSSTR("missing.plist"))));
}

TEST(PropertyListBinaryWriter, RoundTripsEveryKind)
{
    std::u16string longText(300, u'\u00e9');
    Ref<NSDictionary> plist = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("ascii"), NSSTR("a string longer than fifteen characters") },
        { NSSTR("unicode"), make<NSString>(longText) },
        { NSSTR("integers"), NSArray::arrayWithObjects({ NSNumber::numberWithInt(0), NSNumber::numberWithInt(255), NSNumber::numberWithInt(65536), NSNumber::numberWithLongLong(-1), NSNumber::numberWithLongLong(INT64_MIN), NSNumber::numberWithUnsignedLongLong(UINT64_MAX) }) },
        { NSSTR("reals"), NSArray::arrayWithObjects({ NSNumber::numberWithFloat(0.5f), NSNumber::numberWithDouble(1e-300) }) },
        { NSSTR("booleans"), NSArray::arrayWithObjects({ NSNumber::numberWithBool(false), NSNumber::numberWithBool(true) }) },
        { NSSTR("date"), make<NSDate>(-5.5) },
        { NSSTR("data"), NSData::dataWithBytes(std::string(40, 'x').data(), 40) },
        { NSSTR("empty"), NSDictionary::dictionary() },
    });
    Ref<NSError> error;
    Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0, 0, &error);
    ASSERT_TRUE(data);
    EXPECT_FALSE(error);
    NSPropertyListFormat format = NSPropertyListXMLFormat_v1_0;
    Ref<NSObject> copy = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, &format, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(copy->isEqual(plist)) << copy->description()->utf8();
    auto* integers = dyn_cast<NSArray>(dyn_cast<NSDictionary>(copy.get())->objectForKey(NSSTR("integers")));
    EXPECT_EQ(dyn_cast<NSNumber>(integers->objectAtIndex(5))->unsignedLongLongValue(), UINT64_MAX);

    EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(NSArray::arrayWithObjects({ make<NSUUID>() }), NSPropertyListBinaryFormat_v1_0, 0, &error));
    EXPECT_TRUE(error);
}

TEST(PropertyListBinaryWriter, KeyedArchiveReferencesBecomeUIDsOfEveryWidth)
{
    std::vector<Ref<NSObject>> references;
    for (uint32_t uid : { 0u, 1u, 255u, 256u, 70000u, 1u << 24, UINT32_MAX })
        references.push_back(NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedInt(uid), NSSTR("CF$UID")));
    // Equal references are written once.
    references.push_back(references[1]->copy());
    Ref<NSArray> plist = make<NSArray>(std::vector<Ref<NSObject>>(references));
    Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    ASSERT_TRUE(data);
    Ref<NSObject> copy = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(plist)) << copy->description()->utf8();
    // Trailer: the number of objects is the array and seven UIDs.
    std::string_view bytes = data->view();
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[bytes.size() - 17]), 8u);
}

TEST(PropertyListBinaryWriter, ListsOfMoreThanAMillionObjectsReadBack)
{
    // More objects than a small file may expand to, each written once (a
    // keyed archive of some 60,000 records has as many).
    constexpr int count = (1 << 20) + 16;
    std::vector<Ref<NSObject>> numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i)
        numbers.push_back(NSNumber::numberWithInt(i));
    Ref<NSArray> plist = make<NSArray>(std::move(numbers));
    Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    ASSERT_TRUE(data);
    for (NSPropertyListReadOptions options : { NSPropertyListImmutable, NSPropertyListMutableContainers }) {
        Ref<NSError> error;
        Ref<NSObject> read = NSPropertyListSerialization::propertyListWithData(data, options, nullptr, &error);
        auto* copy = dyn_cast<NSArray>(read.get());
        ASSERT_TRUE(copy) << (error ? error->description()->utf8() : "");
        ASSERT_EQ(copy->count(), NSUInteger(count));
        EXPECT_EQ(dyn_cast<NSNumber>(copy->objectAtIndex(count - 1))->intValue(), count - 1);
    }
}

TEST(PropertyListBinaryWriter, SharedReferencesDoNotMultiply)
{
    // Each array holds the one before it twice: 2^40 leaves as a tree.
    Ref<NSObject> value = NSSTR("leaf");
    for (int i = 0; i < 40; ++i)
        value = NSArray::arrayWithObjects({ value, value });
    Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    ASSERT_TRUE(data);
    EXPECT_LT(data->length(), 2000u); // written once each
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, nullptr));
    Ref<NSError> error;
    EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(data, NSPropertyListMutableContainers, nullptr, &error));
    EXPECT_TRUE(error);
}

}
