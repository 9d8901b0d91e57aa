// HVRuntimeTests.cpp: method exchange with functions, override tests and
// subclass lists.
#include <HVBase/HVRuntime.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSString.h>
#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class RuntimeBase : public NSObject {
    OBJC_CLASS(RuntimeBase, NSObject)
public:
    Ref<NSString> greeting() const { return NSSTR("base"); }
    Ref<NSString> name() const { return NSSTR("base-name"); }
    static Ref<NSString> kind(Class cls) { return NSString::stringWithFormat("kind:%s", class_getName(cls)); }
};

class RuntimeChild : public RuntimeBase {
    OBJC_CLASS(RuntimeChild, RuntimeBase)
public:
    Ref<NSString> ownName() const { return NSSTR("child-name"); }
};

class RuntimeGrandchild : public RuntimeChild {
    OBJC_CLASS(RuntimeGrandchild, RuntimeChild)
};

// Lists the base's own typed entry again.
class RuntimeCopy : public RuntimeBase {
    OBJC_CLASS(RuntimeCopy, RuntimeBase)
};

// For exchanges, which change the defining class for good.
class ExchangeBase : public NSObject {
    OBJC_CLASS(ExchangeBase, NSObject)
public:
    Ref<NSString> greeting() const { return NSSTR("exchange"); }
    static Ref<NSString> kind(Class cls) { return NSString::stringWithFormat("kind:%s", class_getName(cls)); }
};

class ExchangeChild : public ExchangeBase {
    OBJC_CLASS(ExchangeChild, ExchangeBase)
};

}
OBJC_REGISTER_CLASS(RuntimeBase, .methods = { objc_method<&RuntimeBase::greeting, "greeting">(), objc_method<&RuntimeBase::name, "name">() },
    .classMethods = { objc_class_method<&RuntimeBase::kind, "kind">() })
OBJC_REGISTER_CLASS(RuntimeChild, .methods = { objc_method<&RuntimeChild::ownName, "name">() })
OBJC_REGISTER_CLASS(RuntimeGrandchild)
OBJC_REGISTER_CLASS(RuntimeCopy, .methods = { objc_method<&RuntimeBase::greeting, "greeting">() })
OBJC_REGISTER_CLASS(ExchangeBase, .methods = { objc_method<&ExchangeBase::greeting, "greeting">() },
    .classMethods = { objc_class_method<&ExchangeBase::kind, "kind">() })
OBJC_REGISTER_CLASS(ExchangeChild)

namespace {

std::string text(const Ref<NSObject>& object)
{
    auto* string = dyn_cast<NSString>(object.get());
    return string ? string->utf8() : "<nil>";
}

class HVRuntimeTest : public SoftAssertCapture { };

}

TEST_F(HVRuntimeTest, SwizzleMethodExchangesInTheDefiningClass)
{
    // Sent to the subclass, the inherited method changes in the base, whose
    // instances run the function but cannot reach the previous
    // implementation (the second selector is the subclass's).
    Class child = ExchangeChild::classObject();
    SEL swizzled = sel_registerName("hvtest_swizzledGreeting");
    ASSERT_TRUE(HVSwizzleMethod(child, SELECTOR(greeting), swizzled,
        [swizzled](NSObject* self, SEL, NSObject*, NSObject*) -> Ref<NSObject> {
            Ref<NSObject> previous = self->respondsToSelector(swizzled) ? objc_msgSend(self, swizzled) : NSSTR("none");
            return NSString::stringWithFormat("%@+f", previous.get());
        },
        true));
    EXPECT_EQ(text(objc_msgSend(make<ExchangeChild>().get(), SELECTOR(greeting))), "exchange+f");
    EXPECT_EQ(text(objc_msgSend(make<ExchangeBase>().get(), SELECTOR(greeting))), "none+f");
    EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(child, swizzled)), "@@:");

    // A second selector that exists already takes the function.
    SEL swizzledKind = sel_registerName("hvtest_swizzledKind");
    ASSERT_TRUE(class_addClassMethod(child, swizzledKind, [](Class, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("stale"); }));
    ASSERT_TRUE(HVSwizzleMethod(child, SELECTOR(kind), swizzledKind,
        [swizzledKind](Class self, SEL, NSObject*, NSObject*) -> Ref<NSObject> {
            Ref<NSObject> previous = class_getClassMethod(self, swizzledKind) ? objc_msgSendClass(self, swizzledKind) : NSSTR("none");
            return NSString::stringWithFormat("%@+f", previous.get());
        },
        false));
    EXPECT_EQ(text(objc_msgSendClass(child, SELECTOR(kind))), "kind:ExchangeChild+f");
    EXPECT_EQ(text(objc_msgSendClass(ExchangeBase::classObject(), SELECTOR(kind))), "none+f");
    EXPECT_STREQ(method_getTypeEncoding(class_getClassMethod(child, swizzledKind)), "@#:");

    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVRuntimeTest, SwizzleMethodRefusals)
{
    IMP instanceFunction = [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return nullptr; };
    ClassIMP classFunction = [](Class, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return nullptr; };
    Class cls = RuntimeBase::classObject();
    SEL swizzled = sel_registerName("hvtest_refused");
    struct Case {
        const char* name;
        std::function<bool()> swizzle;
        const char* assertion;
    };
    const Case cases[] = {
        { "no such instance method", [&] { return HVSwizzleMethod(cls, SELECTOR(farewell), swizzled, instanceFunction, true); }, "not reached assertion" },
        { "no such class method", [&] { return HVSwizzleMethod(cls, SELECTOR(greeting), swizzled, classFunction, false); }, "not reached assertion" },
        { "instance function for a class method", [&] { return HVSwizzleMethod(cls, SELECTOR(kind), swizzled, instanceFunction, false); }, "a class method swizzled with an implementation for instance methods" },
        { "class function for an instance method", [&] { return HVSwizzleMethod(cls, SELECTOR(greeting), swizzled, classFunction, true); }, "an instance method swizzled with an implementation for class methods" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.swizzle());
        std::vector<std::string> assertions = takeAssertions();
        ASSERT_EQ(assertions.size(), 1u);
        EXPECT_NE(assertions[0].find(c.assertion), std::string::npos) << assertions[0];
    }
    EXPECT_FALSE(class_getInstanceMethod(cls, swizzled));
    EXPECT_FALSE(class_getClassMethod(cls, swizzled));
    EXPECT_EQ(text(objc_msgSend(make<RuntimeBase>().get(), SELECTOR(greeting))), "base");
}

TEST(HVSubclassOverridesSelector, ComparesTheMethodsOfBothClasses)
{
    struct Case {
        const char* name;
        Class subclass;
        Class superclass;
        SEL selector;
        bool overrides;
    };
    const Case cases[] = {
        { "inherited", RuntimeGrandchild::classObject(), RuntimeBase::classObject(), SELECTOR(greeting), false },
        { "own method", RuntimeChild::classObject(), RuntimeBase::classObject(), SELECTOR(name), true },
        { "inherited override", RuntimeGrandchild::classObject(), RuntimeBase::classObject(), SELECTOR(name), true },
        { "own entry, same function", RuntimeCopy::classObject(), RuntimeBase::classObject(), SELECTOR(greeting), false },
        { "only the subclass has it", RuntimeChild::classObject(), NSObject::classObject(), SELECTOR(greeting), true },
        { "neither has it", RuntimeChild::classObject(), RuntimeBase::classObject(), SELECTOR(farewell), false },
        { "not a subclass", NSObject::classObject(), RuntimeBase::classObject(), SELECTOR(greeting), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HVSubclassOverridesSelector(c.subclass, c.superclass, c.selector), c.overrides) << c.name;
}

TEST(NSObjectHVRuntime, SubclassesAtAnyDepthWithoutTheClassItself)
{
    EXPECT_EQ(subclasses(RuntimeBase::classObject()),
        (std::unordered_set<Class> { RuntimeChild::classObject(), RuntimeGrandchild::classObject(), RuntimeCopy::classObject() }));
    EXPECT_EQ(subclasses(RuntimeChild::classObject()), std::unordered_set<Class> { RuntimeGrandchild::classObject() });
    EXPECT_TRUE(subclasses(RuntimeGrandchild::classObject()).empty());
    EXPECT_TRUE(subclasses(nullptr).empty());

    // Every other class descends from the root.
    std::unordered_set<Class> all = subclasses(NSObject::classObject());
    EXPECT_FALSE(all.contains(NSObject::classObject()));
    EXPECT_EQ(all.size() + 1, objc_copyClassList().size());
}
