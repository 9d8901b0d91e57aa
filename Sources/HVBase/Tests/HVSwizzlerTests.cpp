// HVSwizzlerTests.cpp: block replacements seen through dynamic sends.
#include <HVBase/HVSwizzler.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSString.h>
#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Its one method is called statically: the table entry has no dynamic
// implementation to swizzle.
class SwizzleHook {
    OBJC_PROTOCOL(SwizzleHook)
public:
    virtual ~SwizzleHook() = default;
    virtual void staticOnly() { }
};

}

OBJC_METHOD_SELECTORS(SwizzleHook, (staticOnly, "staticOnly"))

namespace {

class SwizzleBase : public NSObject, public SwizzleHook {
    OBJC_CLASS(SwizzleBase, NSObject, SwizzleHook)
public:
    void staticOnly() override { }
    Ref<NSString> greeting() const { return NSSTR("base"); }
    Ref<NSString> echo(NSString* text) const { return NSString::stringWithFormat("base:%@", text); }
    static Ref<NSString> kind(Class cls) { return NSString::stringWithFormat("kind:%s", class_getName(cls)); }
    static int32_t version() { return 3; }
};

class SwizzleChild : public SwizzleBase {
    OBJC_CLASS(SwizzleChild, SwizzleBase)
};

// Never swizzled itself: always inherits the base's entries.
class PlainChild : public SwizzleBase {
    OBJC_CLASS(PlainChild, SwizzleBase)
};

// Has an entry of its own.
class OwnEntryChild : public SwizzleBase {
    OBJC_CLASS(OwnEntryChild, SwizzleBase)
};

// For stacked swizzles, which leave the subclass with an entry of its own.
class StackBase : public SwizzleBase {
    OBJC_CLASS(StackBase, SwizzleBase)
};

class StackChild : public StackBase {
    OBJC_CLASS(StackChild, StackBase)
};

}

OBJC_REGISTER_CLASS(SwizzleBase, .methods = { objc_method<&SwizzleBase::greeting, "greeting">(), objc_method<&SwizzleBase::echo, "echo:">() },
    .classMethods = {
        objc_class_method<&SwizzleBase::kind, "kind">(),
        objc_class_method<&SwizzleBase::kind, "greeting">(),
        objc_class_method<&SwizzleBase::version, "version">(),
    })
OBJC_REGISTER_CLASS(SwizzleChild)
OBJC_REGISTER_CLASS(PlainChild)
OBJC_REGISTER_CLASS(OwnEntryChild, .methods = { objc_method<&SwizzleBase::greeting, "greeting">() })
OBJC_REGISTER_CLASS(StackBase)
OBJC_REGISTER_CLASS(StackChild)

namespace {

std::string send(NSObject* receiver, SEL selector, NSObject* argument = nullptr)
{
    return cast<NSString>(objc_msgSend(receiver, selector, argument).get())->utf8();
}

// A block that calls the replaced implementation and marks its result.
HVSwizzleBlock marking(HVSwizzler* swizzler, Class cls, SEL selector, const char* mark)
{
    return [swizzler = Ref<HVSwizzler>(swizzler), cls, selector, mark](NSObject* self, NSObject* argument, NSObject*) -> Ref<NSObject> {
        SEL original = swizzler->mangledSelectorForSwizzledInstance(cls, selector);
        Ref<NSObject> result = objc_msgSend(self, original, argument);
        return NSString::stringWithFormat("%@+%s", result.get(), mark);
    };
}

class HVSwizzlerTest : public SoftAssertCapture {
protected:
    Ref<HVSwizzler> m_swizzler = make<HVSwizzler>();
    Ref<SwizzleBase> m_base = make<SwizzleBase>();
    Ref<SwizzleChild> m_child = make<SwizzleChild>();
};

TEST_F(HVSwizzlerTest, BlockReplacesTheMethodAndReachesTheOriginal)
{
    Class cls = SwizzleBase::classObject();
    uint32_t swizzleID = m_swizzler->addInstanceSwizzle(cls, SELECTOR(echo:), marking(m_swizzler.get(), cls, SELECTOR(echo:), "swz"));
    ASSERT_NE(swizzleID, kHVSwizzleInvalid);
    EXPECT_TRUE(m_swizzler->hasInstanceSwizzleForClass(cls, SELECTOR(echo:)));
    EXPECT_EQ(send(m_base.get(), SELECTOR(echo:), NSSTR("hi")), "base:hi+swz");
    // Inherited by subclasses without their own entry.
    Ref<PlainChild> plain = make<PlainChild>();
    EXPECT_EQ(send(plain.get(), SELECTOR(echo:), NSSTR("hi")), "base:hi+swz");
    // Direct calls do not go through the table.
    EXPECT_EQ(m_base->echo(NSSTR("hi"))->utf8(), "base:hi");

    m_swizzler->removeSwizzle(swizzleID);
    EXPECT_EQ(send(m_base.get(), SELECTOR(echo:), NSSTR("hi")), "base:hi");
    EXPECT_FALSE(m_swizzler->hasInstanceSwizzleForClass(cls, SELECTOR(echo:)));
    EXPECT_FALSE(m_swizzler->mangledSelectorForSwizzledInstance(cls, SELECTOR(echo:)));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVSwizzlerTest, InheritedMethodChangesOnlyTheSubclass)
{
    Class child = SwizzleChild::classObject();
    uint32_t swizzleID = m_swizzler->addInstanceSwizzle(child, SELECTOR(greeting), marking(m_swizzler.get(), child, SELECTOR(greeting), "child"));
    ASSERT_NE(swizzleID, kHVSwizzleInvalid);
    EXPECT_EQ(send(m_child.get(), SELECTOR(greeting)), "base+child");
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "base");
    // The lookup is for exactly the swizzled class.
    EXPECT_FALSE(m_swizzler->hasInstanceSwizzleForClass(SwizzleBase::classObject(), SELECTOR(greeting)));

    m_swizzler->removeSwizzle(swizzleID);
    EXPECT_EQ(send(m_child.get(), SELECTOR(greeting)), "base");
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "base");
}

TEST_F(HVSwizzlerTest, SwizzlesOfBaseAndSubclassStack)
{
    Class base = StackBase::classObject();
    Class child = StackChild::classObject();
    Ref<NSObject> baseObject = make<StackBase>();
    Ref<NSObject> childObject = make<StackChild>();
    uint32_t baseID = m_swizzler->addInstanceSwizzle(base, SELECTOR(greeting), marking(m_swizzler.get(), base, SELECTOR(greeting), "b"));
    uint32_t childID = m_swizzler->addInstanceSwizzle(child, SELECTOR(greeting), marking(m_swizzler.get(), child, SELECTOR(greeting), "c"));
    ASSERT_NE(childID, kHVSwizzleInvalid);
    EXPECT_EQ(send(childObject.get(), SELECTOR(greeting)), "base+b+c");
    EXPECT_EQ(send(baseObject.get(), SELECTOR(greeting)), "base+b");
    m_swizzler->removeSwizzle(childID);
    EXPECT_EQ(send(childObject.get(), SELECTOR(greeting)), "base+b");
    m_swizzler->removeSwizzle(baseID);
    EXPECT_EQ(send(baseObject.get(), SELECTOR(greeting)), "base");
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "base");
    // The subclass's own entry still runs the base's block, which finds no
    // live swizzle now: put the inherited implementation back.
    class_replaceMethod(child, SELECTOR(greeting), method_getImplementation(class_getInstanceMethod(base, SELECTOR(greeting))));
    EXPECT_EQ(send(childObject.get(), SELECTOR(greeting)), "base");
}

TEST_F(HVSwizzlerTest, RefusedSwizzlesReturnInvalid)
{
    Class cls = SwizzleBase::classObject();
    auto block = [](NSObject*, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("x"); };
    ASSERT_NE(m_swizzler->addInstanceSwizzle(cls, SELECTOR(greeting), block), kHVSwizzleInvalid);
    SEL generated = m_swizzler->mangledSelectorForSwizzledInstance(cls, SELECTOR(greeting));
    ASSERT_TRUE(generated);

    struct Case {
        const char* name;
        SEL selector;
    };
    const Case cases[] = {
        { "already swizzled", SELECTOR(greeting) },
        { "no such method", SELECTOR(farewell) },
        { "generated selector", generated },
        { "statically called only", SELECTOR(staticOnly) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_swizzler->addInstanceSwizzle(cls, c.selector, block), kHVSwizzleInvalid) << c.name;
    EXPECT_EQ(m_swizzler->addInstanceSwizzle(nullptr, SELECTOR(greeting), block), kHVSwizzleInvalid);
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "x");
}

TEST_F(HVSwizzlerTest, IDsCountPerSwizzlerAndGeneratedNamesKeepRising)
{
    auto block = [](NSObject*, NSObject*, NSObject*) -> Ref<NSObject> { return nullptr; };
    EXPECT_EQ(m_swizzler->addInstanceSwizzle(SwizzleBase::classObject(), SELECTOR(greeting), block), 1u);
    EXPECT_EQ(m_swizzler->addInstanceSwizzle(SwizzleBase::classObject(), SELECTOR(echo:), block), 2u);
    Ref<HVSwizzler> other = make<HVSwizzler>();
    EXPECT_EQ(other->addInstanceSwizzle(OwnEntryChild::classObject(), SELECTOR(greeting), block), 1u);

    auto number = [](SEL selector, const std::string& name) {
        std::string text = sel_getName(selector);
        EXPECT_EQ(text.rfind("_hvswz_", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - name.size() - 1), "_" + name) << text;
        return std::stoul(text.substr(7));
    };
    unsigned long first = number(m_swizzler->mangledSelectorForSwizzledInstance(SwizzleBase::classObject(), SELECTOR(greeting)), "greeting");
    unsigned long second = number(m_swizzler->mangledSelectorForSwizzledInstance(SwizzleBase::classObject(), SELECTOR(echo:)), "echo:");
    unsigned long third = number(other->mangledSelectorForSwizzledInstance(OwnEntryChild::classObject(), SELECTOR(greeting)), "greeting");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
}

TEST_F(HVSwizzlerTest, RemovingUnknownOrInvalidIDsChangesNothing)
{
    auto block = [](NSObject*, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("x"); };
    uint32_t swizzleID = m_swizzler->addInstanceSwizzle(SwizzleBase::classObject(), SELECTOR(greeting), block);
    m_swizzler->removeSwizzle(swizzleID + 1);
    EXPECT_TRUE(takeAssertions().empty());
    m_swizzler->removeSwizzle(kHVSwizzleInvalid);
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("attempting to remove invalid swizzle"), std::string::npos) << assertions[0];
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "x");

    // Removing twice undoes once.
    m_swizzler->removeSwizzle(swizzleID);
    m_swizzler->removeSwizzle(swizzleID);
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "base");
}

std::string sendClass(Class receiver, SEL selector)
{
    return cast<NSString>(objc_msgSendClass(receiver, selector).get())->utf8();
}

TEST_F(HVSwizzlerTest, ClassSwizzleReplacesTheClassMethodOfTheClassOnly)
{
    Class base = SwizzleBase::classObject();
    Class child = SwizzleChild::classObject();
    Ref<HVSwizzler> swizzler = m_swizzler;
    uint32_t swizzleID = m_swizzler->addClassSwizzle(child, SELECTOR(kind), [swizzler, child](Class self, NSObject*, NSObject*) -> Ref<NSObject> {
        Ref<NSObject> result = objc_msgSendClass(self, swizzler->mangledSelectorForSwizzledClass(child, SELECTOR(kind)));
        return NSString::stringWithFormat("%@+swz", result.get());
    });
    ASSERT_NE(swizzleID, kHVSwizzleInvalid);
    EXPECT_EQ(sendClass(child, SELECTOR(kind)), "kind:SwizzleChild+swz");
    EXPECT_EQ(sendClass(base, SELECTOR(kind)), "kind:SwizzleBase");
    EXPECT_TRUE(m_swizzler->hasClassSwizzleForClass(child, SELECTOR(kind)));
    EXPECT_FALSE(m_swizzler->hasClassSwizzleForClass(base, SELECTOR(kind)));
    EXPECT_FALSE(m_swizzler->hasInstanceSwizzleForClass(child, SELECTOR(kind)));
    EXPECT_FALSE(m_swizzler->mangledSelectorForSwizzledInstance(child, SELECTOR(kind)));

    m_swizzler->removeSwizzle(swizzleID);
    EXPECT_EQ(sendClass(child, SELECTOR(kind)), "kind:SwizzleChild");
    EXPECT_FALSE(m_swizzler->mangledSelectorForSwizzledClass(child, SELECTOR(kind)));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVSwizzlerTest, ClassAndInstanceSwizzlesOfOneSelectorAreSeparate)
{
    Class cls = SwizzleBase::classObject();
    uint32_t instanceID = m_swizzler->addInstanceSwizzle(cls, SELECTOR(greeting), [](NSObject*, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("instance"); });
    uint32_t classID = m_swizzler->addClassSwizzle(cls, SELECTOR(greeting), [](Class, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("class"); });
    ASSERT_NE(instanceID, kHVSwizzleInvalid);
    ASSERT_NE(classID, kHVSwizzleInvalid);
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "instance");
    EXPECT_EQ(sendClass(cls, SELECTOR(greeting)), "class");
    EXPECT_NE(m_swizzler->mangledSelectorForSwizzledClass(cls, SELECTOR(greeting)), m_swizzler->mangledSelectorForSwizzledInstance(cls, SELECTOR(greeting)));

    m_swizzler->removeSwizzles();
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "base");
    EXPECT_EQ(sendClass(cls, SELECTOR(greeting)), "kind:SwizzleBase");
}

TEST_F(HVSwizzlerTest, RefusedClassSwizzlesReturnInvalid)
{
    Class cls = SwizzleBase::classObject();
    auto block = [](Class, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("x"); };
    ASSERT_NE(m_swizzler->addClassSwizzle(cls, SELECTOR(kind), block), kHVSwizzleInvalid);
    SEL generated = m_swizzler->mangledSelectorForSwizzledClass(cls, SELECTOR(kind));
    struct Case {
        const char* name;
        SEL selector;
    };
    const Case cases[] = {
        { "already swizzled", SELECTOR(kind) },
        { "no such class method", SELECTOR(echo:) },
        { "generated selector", generated },
        { "typed and not sendable", SELECTOR(version) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_swizzler->addClassSwizzle(cls, c.selector, block), kHVSwizzleInvalid) << c.name;
    EXPECT_EQ(sendClass(cls, SELECTOR(kind)), "x");
    m_swizzler->removeSwizzles();
}

TEST_F(HVSwizzlerTest, GeneratedMethodsCarryTheTypeEncoding)
{
    Class child = SwizzleChild::classObject();
    using Echo = Ref<NSObject>(NSObject*, SEL, NSObject*);
    uint32_t instanceID = m_swizzler->addInstanceSwizzle(child, SELECTOR(echo:), marking(m_swizzler.get(), child, SELECTOR(echo:), "c"));
    uint32_t classID = m_swizzler->addClassSwizzle(child, SELECTOR(kind), [](Class, NSObject*, NSObject*) -> Ref<NSObject> { return nullptr; });
    ASSERT_NE(instanceID, kHVSwizzleInvalid);
    ASSERT_NE(classID, kHVSwizzleInvalid);

    struct Case {
        const char* name;
        Method method;
        Method mangled;
        const char* encoding;
    };
    const Case cases[] = {
        { "instance", class_getInstanceMethod(child, SELECTOR(echo:)), class_getInstanceMethod(child, m_swizzler->mangledSelectorForSwizzledInstance(child, SELECTOR(echo:))), "@@:@" },
        { "class", class_getClassMethod(child, SELECTOR(kind)), class_getClassMethod(child, m_swizzler->mangledSelectorForSwizzledClass(child, SELECTOR(kind))), "@#:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(method_getTypeEncoding(c.method), c.encoding);
        EXPECT_STREQ(method_getTypeEncoding(c.mangled), c.encoding);
        // The block has no typed form; the replaced typed function moved.
        EXPECT_FALSE(method_getTypedImplementation(c.method).function);
        EXPECT_TRUE(method_getTypedImplementation(c.mangled).function);
    }
    // The subclass's own copy of the inherited entry keeps the typed call.
    Echo* original = method_getImplementationAs<Echo>(cases[0].mangled);
    ASSERT_TRUE(original);
    EXPECT_EQ(cast<NSString>(original(m_child.get(), SELECTOR(echo:), NSSTR("t")).get())->utf8(), "base:t");

    m_swizzler->removeSwizzles();
    EXPECT_TRUE(method_getImplementationAs<Echo>(class_getInstanceMethod(child, SELECTOR(echo:))));
    EXPECT_EQ(send(m_child.get(), SELECTOR(echo:), NSSTR("t")), "base:t");
}

TEST_F(HVSwizzlerTest, RemoveAllAndDestructionRestoreTheMethods)
{
    auto block = [](NSObject*, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("x"); };
    m_swizzler->addInstanceSwizzle(SwizzleBase::classObject(), SELECTOR(greeting), block);
    m_swizzler->addInstanceSwizzle(SwizzleChild::classObject(), SELECTOR(echo:), block);
    m_swizzler->removeSwizzles();
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "base");
    EXPECT_EQ(send(m_child.get(), SELECTOR(echo:), NSSTR("a")), "base:a");

    {
        Ref<HVSwizzler> scoped = make<HVSwizzler>();
        scoped->addInstanceSwizzle(SwizzleBase::classObject(), SELECTOR(greeting), block);
        EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "x");
    }
    EXPECT_EQ(send(m_base.get(), SELECTOR(greeting)), "base");
    EXPECT_EQ(HVSwizzler::sharedInstance(), HVSwizzler::sharedInstance());
}

TEST(HVSwizzleTest, EqualityIsClassSelectorAndKind)
{
    Ref<HVSwizzle> a = make<HVSwizzle>(SwizzleBase::classObject(), SELECTOR(greeting));
    Ref<HVSwizzle> b = make<HVSwizzle>(SwizzleBase::classObject(), SELECTOR(greeting));
    b->instance = true;
    EXPECT_FALSE(a->isEqual(b.get())) << "a class swizzle and an instance swizzle of the same class and selector";
    a->instance = true;
    b->ID = 9;
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(make<HVSwizzle>(SwizzleChild::classObject(), SELECTOR(greeting)).get()));
    EXPECT_FALSE(a->isEqual(make<HVSwizzle>(SwizzleBase::classObject(), SELECTOR(echo:)).get()));
    EXPECT_FALSE(a->isEqual(NSSTR("greeting")));

    std::string text = b->description()->utf8();
    EXPECT_NE(text.find("SEL = greeting"), std::string::npos) << text;
    EXPECT_NE(text.find("instance = 1"), std::string::npos) << text;
}

}
