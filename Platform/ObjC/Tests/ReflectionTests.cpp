// ReflectionTests.cpp: type encodings, declared properties, instance
// variables, typed method implementations and class methods.
#include <ObjC/Runtime.h>

#include <ObjC/Reflection.h>

#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

enum class Mood : uint8_t { Calm, Angry };
enum Count { Zero, One };

struct Pair {
    int first;
    double second;
};
struct Track {
    Pair span;
    short marks[3];
    bool active;
};
struct Anonymous {
    float x;
    char* label;
};
union Either {
    int number;
    float real;
};

}
OBJC_STRUCT_NAME(Pair, "Pair")
OBJC_STRUCT_NAME(Track, "Track")

namespace {

class Listener {
public:
    virtual ~Listener() = default;
    virtual void heard() { }
};

class Record : public NSObject {
    OBJC_CLASS(Record, NSObject)
public:
    OBJC_PROPERTY(Ref<NSString>, title, setTitle)
    OBJC_PROPERTY(int32_t, count, setCount)
    OBJC_PROPERTY_WITH_GETTER(bool, hidden, isHidden, setHidden)
    OBJC_PROPERTY(double, URLWeight, setUrlWeight)
    OBJC_READONLY_PROPERTY(NSRange, span)

    int64_t scaled(int32_t factor, Mood mood) const { return int64_t(m_count) * factor + (mood == Mood::Angry ? 1 : 0); }
    Ref<NSString> joined(NSString* other) { return NSString::stringWithFormat("%@+%@", m_title.get(), other); }
    static bool isCodable() { return true; }
    static Ref<NSString> nameOf(Class cls) { return NSString::stringWithUTF8String(class_getName(cls)); }

public:
    Weak<NSObject> m_observer;
    NSObject* m_unretained { nullptr };
    Track m_track {};
};

// NSObject is not the first base here, so member offsets from the object's
// NSObject address differ from offsets in the class.
class ListeningRecord : public Listener, public Record {
    OBJC_CLASS(ListeningRecord, Record)
public:
    OBJC_PROPERTY(Ref<NSNumber>, level, setLevel)
    static bool isCodableOverride() { return false; }
};

// Its methods get swizzled.
class Gadget : public NSObject {
    OBJC_CLASS(Gadget, NSObject)
public:
    int32_t number() const { return 4; }
    int64_t wide() const { return 8; }
    Ref<NSString> echo(NSString* text) { return text; }
};

std::string raisedReason(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return e.exception()->reason()->UTF8String();
    }
    return "(nothing raised)";
}

}
OBJC_REGISTER_CLASS(Record, .methods = { objc_method<&Record::scaled, "scaledBy:mood:">(), objc_method<&Record::joined, "joined:">() },
    .properties = {
        OBJC_PROPERTY_ENTRY(Record, title),
        OBJC_PROPERTY_ENTRY(Record, count),
        OBJC_PROPERTY_ENTRY(Record, hidden),
        OBJC_PROPERTY_ENTRY(Record, URLWeight),
        OBJC_READONLY_PROPERTY_ENTRY(Record, span),
    },
    .classMethods = { objc_class_method<&Record::isCodable, "isCodable">(), objc_class_method<&Record::nameOf, "nameOf">() },
    .ivars = { OBJC_IVAR_ENTRY(Record, m_observer), OBJC_IVAR_ENTRY(Record, m_unretained), OBJC_IVAR_ENTRY(Record, m_track) })
OBJC_REGISTER_CLASS(Gadget, .methods = { objc_method<&Gadget::number, "number">(), objc_method<&Gadget::wide, "wide">(), objc_method<&Gadget::echo, "echo:">() })
OBJC_REGISTER_CLASS(ListeningRecord,
    .properties = { OBJC_PROPERTY_ENTRY(ListeningRecord, level) },
    .classMethods = { objc_class_method<&ListeningRecord::isCodableOverride, "isCodable">() })

TEST(Reflection, TypeEncodingsFollowThePlatform)
{
    struct Case {
        const char* encoding;
        const char* expected;
    } cases[] = {
        { objc_typeEncoding<char>, "c" },
        { objc_typeEncoding<signed char>, "c" },
        { objc_typeEncoding<unsigned char>, "C" },
        { objc_typeEncoding<short>, "s" },
        { objc_typeEncoding<unsigned short>, "S" },
        { objc_typeEncoding<int>, "i" },
        { objc_typeEncoding<NSInteger>, "i" },
        { objc_typeEncoding<NSUInteger>, "I" },
        { objc_typeEncoding<long>, "q" },
        { objc_typeEncoding<long long>, "q" },
        { objc_typeEncoding<unsigned long long>, "Q" },
        { objc_typeEncoding<float>, "f" },
        { objc_typeEncoding<double>, "d" },
        { objc_typeEncoding<bool>, "B" },
        { objc_typeEncoding<void>, "v" },
        { objc_typeEncoding<Mood>, "C" },
        { objc_typeEncoding<Count>, "I" },
        { objc_typeEncoding<Ref<NSString>>, "@" },
        { objc_typeEncoding<Weak<NSObject>>, "@" },
        { objc_typeEncoding<NSString*>, "@" },
        { objc_typeEncoding<std::function<void()>>, "@?" },
        { objc_typeEncoding<SEL>, ":" },
        { objc_typeEncoding<Class>, "#" },
        { objc_typeEncoding<char*>, "*" },
        { objc_typeEncoding<const char*>, "*" },
        { objc_typeEncoding<int*>, "^i" },
        { objc_typeEncoding<void*>, "^v" },
        { objc_typeEncoding<void (*)(int)>, "^?" },
        { objc_typeEncoding<NSRange>, "{_NSRange=II}" },
        { objc_typeEncoding<Pair>, "{Pair=id}" },
        { objc_typeEncoding<Track>, "{Track={Pair=id}[3s]B}" },
        { objc_typeEncoding<Anonymous>, "{?=f*}" },
        { objc_typeEncoding<Either>, "(?)" },
        { objc_typeEncoding<std::string>, "?" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        EXPECT_STREQ(test.encoding, test.expected);
    }
}

TEST(Reflection, PropertyListHoldsTheClassesOwnDeclarationsInOrder)
{
    std::vector<std::string> names;
    for (objc_property_t property : class_copyPropertyList(Record::classObject()))
        names.push_back(property_getName(property));
    EXPECT_EQ(names, (std::vector<std::string> { "title", "count", "hidden", "URLWeight", "span" }));

    std::vector<objc_property_t> subclass = class_copyPropertyList(ListeningRecord::classObject());
    ASSERT_EQ(subclass.size(), 1u);
    EXPECT_STREQ(property_getName(subclass[0]), "level");
    EXPECT_EQ(class_getProperty(ListeningRecord::classObject(), "title"), class_getProperty(Record::classObject(), "title"));

    // Entries made for key-value coding alone are not declared properties.
    EXPECT_TRUE(class_copyPropertyList(NSObject::classObject()).empty());
    EXPECT_TRUE(class_copyPropertyList(nullptr).empty());
}

TEST(Reflection, PropertyAttributes)
{
    struct Case {
        const char* property;
        const char* attributes;
    } cases[] = {
        { "title", "T@,&,Vm_title" },
        { "count", "Ti,Vm_count" },
        { "hidden", "TB,GisHidden,Vm_hidden" },
        { "URLWeight", "Td,SsetUrlWeight:,Vm_URLWeight" },
        { "span", "T{_NSRange=II},R,Vm_span" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.property);
        EXPECT_STREQ(property_getAttributes(class_getProperty(Record::classObject(), test.property)), test.attributes);
    }

    objc_property_t span = class_getProperty(Record::classObject(), "span");
    EXPECT_EQ(property_copyAttributeValue(span, "T"), "{_NSRange=II}");
    EXPECT_EQ(property_copyAttributeValue(span, "R"), "");
    EXPECT_EQ(property_copyAttributeValue(span, "V"), "m_span");
    EXPECT_EQ(property_copyAttributeValue(span, "G"), std::nullopt);
    EXPECT_EQ(property_copyAttributeValue(class_getProperty(Record::classObject(), "hidden"), "G"), "isHidden");
}

TEST(Reflection, InstanceVariablesAreFoundAlongTheSuperclassChain)
{
    Class cls = ListeningRecord::classObject();
    Ivar count = class_getInstanceVariable(cls, "m_count");
    ASSERT_TRUE(count);
    EXPECT_STREQ(ivar_getName(count), "m_count");
    EXPECT_STREQ(ivar_getTypeEncoding(count), "i");
    EXPECT_EQ(ivar_getSize(count), sizeof(int32_t));
    EXPECT_STREQ(ivar_getTypeEncoding(class_getInstanceVariable(cls, "m_track")), "{Track={Pair=id}[3s]B}");
    EXPECT_TRUE(class_getInstanceVariable(cls, "m_level"));
    EXPECT_FALSE(class_getInstanceVariable(Record::classObject(), "m_level"));
    EXPECT_FALSE(class_getInstanceVariable(cls, "count"));

    std::vector<std::string> own;
    for (Ivar ivar : class_copyIvarList(Record::classObject()))
        own.push_back(ivar_getName(ivar));
    EXPECT_EQ(own, (std::vector<std::string> { "m_observer", "m_unretained", "m_track", "m_title", "m_count", "m_hidden", "m_URLWeight", "m_span" }));
}

TEST(Reflection, OffsetsAddressTheMemberFromTheNSObjectAddress)
{
    // Both classes, since the subclass's NSObject does not start the object.
    Ref<Record> plain = make<Record>();
    Ref<ListeningRecord> listening = make<ListeningRecord>();
    ASSERT_NE(static_cast<void*>(static_cast<NSObject*>(listening.get())), static_cast<void*>(listening.get()));
    for (Record* record : { plain.get(), static_cast<Record*>(listening.get()) }) {
        SCOPED_TRACE(class_getName(record->getClass()));
        record->setCount(-7);
        record->m_track.marks[2] = 12;
        auto* base = reinterpret_cast<char*>(static_cast<NSObject*>(record));
        int32_t count = 0;
        std::memcpy(&count, base + ivar_getOffset(class_getInstanceVariable(record->getClass(), "m_count")), sizeof count);
        EXPECT_EQ(count, -7);
        Track track;
        std::memcpy(&track, base + ivar_getOffset(class_getInstanceVariable(record->getClass(), "m_track")), sizeof track);
        EXPECT_EQ(track.marks[2], 12);
    }
}

TEST(Reflection, ObjectVariablesKeepTheirOwnership)
{
    Ref<ListeningRecord> record = make<ListeningRecord>();
    Class cls = record->getClass();
    Ivar title = class_getInstanceVariable(cls, "m_title");
    Ivar observer = class_getInstanceVariable(cls, "m_observer");
    Ivar unretained = class_getInstanceVariable(cls, "m_unretained");

    Weak<NSString> kept;
    Weak<NSObject> notKept;
    {
        Ref<NSString> text = NSString::stringWithFormat("%d", 42);
        Ref<NSObject> watcher = make<NSObject>();
        kept = text;
        notKept = watcher;
        object_setIvar(record.get(), title, text.get());
        object_setIvar(record.get(), observer, watcher.get());
        object_setIvar(record.get(), unretained, watcher.get());
        EXPECT_EQ(object_getIvar(record.get(), observer).get(), watcher.get());
        EXPECT_EQ(record->m_unretained, watcher.get());
    }
    EXPECT_TRUE(kept.lock());
    EXPECT_EQ(record->title().get(), kept.lock().get());
    EXPECT_FALSE(notKept.lock());
    EXPECT_FALSE(object_getIvar(record.get(), observer));

    EXPECT_NE(raisedReason([&] { object_setIvar(record.get(), title, NSNumber::numberWithInt(1).get()); }).find("wrong class"), std::string::npos);
    EXPECT_EQ(record->title().get(), kept.lock().get());
    object_setIvar(record.get(), title, nullptr);
    EXPECT_FALSE(record->title());

    // Variables of other kinds, and objects of another class, answer nil.
    EXPECT_FALSE(object_getIvar(record.get(), class_getInstanceVariable(cls, "m_count")));
    EXPECT_FALSE(object_getIvar(make<NSObject>().get(), title));
}

TEST(Reflection, TypedImplementationsAreCalledWithTheirSignature)
{
    Ref<Record> record = make<Record>();
    record->setCount(5);
    Method scaled = class_getInstanceMethod(Record::classObject(), SELECTOR(scaledBy:mood:));
    EXPECT_STREQ(method_getTypeEncoding(scaled), "q@:iC");
    EXPECT_FALSE(method_getImplementation(scaled)); // not an object method
    auto* call = method_getImplementationAs<int64_t(NSObject*, SEL, int32_t, uint8_t)>(scaled);
    ASSERT_TRUE(call);
    EXPECT_EQ(call(record.get(), SELECTOR(scaledBy:mood:), 3, uint8_t(Mood::Angry)), 16);
    // Another signature, or the class-method form, is refused.
    EXPECT_FALSE((method_getImplementationAs<int64_t(NSObject*, SEL, int64_t, uint8_t)>(scaled)));
    EXPECT_FALSE((method_getImplementationAs<int64_t(Class, SEL, int32_t, uint8_t)>(scaled)));

    // Object methods are also reachable by dynamic sends.
    record->setTitle(NSSTR("a"));
    Method joined = class_getInstanceMethod(Record::classObject(), SELECTOR(joined:));
    EXPECT_STREQ(method_getTypeEncoding(joined), "@@:@");
    auto* join = method_getImplementationAs<Ref<NSObject>(NSObject*, SEL, NSObject*)>(joined);
    ASSERT_TRUE(join);
    EXPECT_TRUE(join(record.get(), SELECTOR(joined:), NSSTR("b"))->isEqual(NSSTR("a+b")));
    EXPECT_TRUE(record->performSelector(SELECTOR(joined:), NSSTR("c"))->isEqual(NSSTR("a+c")));
    EXPECT_NE(raisedReason([&] { join(record.get(), SELECTOR(joined:), NSNumber::numberWithInt(1).get()); }).find("-[Record joined:]"), std::string::npos);
}

TEST(Reflection, DeclaredAccessorsAreMethods)
{
    Ref<ListeningRecord> record = make<ListeningRecord>();
    Class cls = record->getClass();
    EXPECT_TRUE(record->respondsToSelector(SELECTOR(isHidden)));
    EXPECT_FALSE(record->respondsToSelector(SELECTOR(hidden)));
    EXPECT_FALSE(record->respondsToSelector(SELECTOR(setSpan:)));

    auto* setHidden = method_getImplementationAs<void(NSObject*, SEL, bool)>(class_getInstanceMethod(cls, SELECTOR(setHidden:)));
    auto* isHidden = method_getImplementationAs<bool(NSObject*, SEL)>(class_getInstanceMethod(cls, SELECTOR(isHidden)));
    ASSERT_TRUE(setHidden && isHidden);
    setHidden(record.get(), SELECTOR(setHidden:), true);
    EXPECT_TRUE(record->isHidden());
    EXPECT_TRUE(isHidden(record.get(), SELECTOR(isHidden)));

    auto* span = method_getImplementationAs<NSRange(NSObject*, SEL)>(class_getInstanceMethod(cls, SELECTOR(span)));
    ASSERT_TRUE(span);
    EXPECT_EQ(span(record.get(), SELECTOR(span)), NSMakeRange(0, 0));

    // An object getter is an ordinary dynamic method too.
    record->setLevel(NSNumber::numberWithInt(3));
    EXPECT_TRUE(record->performSelector(SELECTOR(level))->isEqual(NSNumber::numberWithInt(3)));
}

TEST(Reflection, ClassMethodsAreInheritedAndReceiveTheClass)
{
    Class base = Record::classObject();
    Class sub = ListeningRecord::classObject();
    EXPECT_FALSE(class_getInstanceMethod(base, SELECTOR(isCodable)));
    EXPECT_FALSE(class_getClassMethod(base, SELECTOR(scaledBy:mood:)));
    EXPECT_FALSE(class_getClassMethod(NSObject::classObject(), SELECTOR(isCodable)));

    auto isCodable = [](Class cls) {
        auto* call = method_getImplementationAs<bool(Class, SEL)>(class_getClassMethod(cls, SELECTOR(isCodable)));
        return call && call(cls, SELECTOR(isCodable));
    };
    EXPECT_TRUE(isCodable(base));
    EXPECT_FALSE(isCodable(sub));

    Method nameOf = class_getClassMethod(sub, SELECTOR(nameOf));
    EXPECT_EQ(nameOf, class_getClassMethod(base, SELECTOR(nameOf)));
    EXPECT_STREQ(method_getTypeEncoding(nameOf), "@#:");
    auto* call = method_getImplementationAs<Ref<NSObject>(Class, SEL)>(nameOf);
    ASSERT_TRUE(call);
    EXPECT_TRUE(call(sub, SELECTOR(nameOf))->isEqual(NSSTR("ListeningRecord")));
}

TEST(Reflection, SwizzlingMovesOrDropsTheTypedImplementation)
{
    Class cls = Gadget::classObject();
    Ref<Gadget> gadget = make<Gadget>();
    Method number = class_getInstanceMethod(cls, SELECTOR(number));
    Method wide = class_getInstanceMethod(cls, SELECTOR(wide));
    method_exchangeImplementations(number, wide);
    EXPECT_STREQ(method_getTypeEncoding(number), "q@:");
    auto* call = method_getImplementationAs<int64_t(NSObject*, SEL)>(number);
    ASSERT_TRUE(call);
    EXPECT_EQ(call(gadget.get(), SELECTOR(number)), 8);
    method_exchangeImplementations(number, wide);
    EXPECT_STREQ(method_getTypeEncoding(number), "i@:");

    // A plain IMP no longer describes the typed call.
    Method echo = class_getInstanceMethod(cls, SELECTOR(echo:));
    method_setImplementation(echo, [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("x"); });
    EXPECT_FALSE((method_getImplementationAs<Ref<NSObject>(NSObject*, SEL, NSObject*)>(echo)));
    EXPECT_TRUE(gadget->performSelector(SELECTOR(echo:), NSSTR("y"))->isEqual(NSSTR("x")));
}
