// ClassLifecycleTests.cpp: the class list, class-method sends, `alloc` and
// `dealloc` as methods.
#include <ObjC/Runtime.h>

#include <ObjC/Reflection.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Sprout : public NSObject {
    OBJC_CLASS(Sprout, NSObject)
public:
    static Ref<NSString> greet(Class cls, NSString* name) { return NSString::stringWithFormat("%s greets %@", class_getName(cls), name); }
};

class Shoot : public Sprout {
    OBJC_CLASS(Shoot, Sprout)
};

// No default initializer: no factory.
class Seed : public NSObject {
    OBJC_CLASS(Seed, NSObject)
public:
    explicit Seed(int) { }
};

// Gets a `dealloc` of its own in the tests; Bud inherits it.
class Leaf : public NSObject {
    OBJC_CLASS(Leaf, NSObject)
};

class Bud : public Leaf {
    OBJC_CLASS(Bud, Leaf)
};

}
OBJC_REGISTER_CLASS(Sprout, .classMethods = { objc_class_method<&Sprout::greet, "greet:">() })
OBJC_REGISTER_CLASS(Shoot)
OBJC_REGISTER_CLASS(Seed)
OBJC_REGISTER_CLASS(Leaf)
OBJC_REGISTER_CLASS(Bud)

TEST(ClassList, ListsEveryRegisteredClassOnce)
{
    std::vector<Class> classes = objc_copyClassList();
    for (Class cls : { NSObject::classObject(), Sprout::classObject(), Shoot::classObject() }) {
        SCOPED_TRACE(class_getName(cls));
        EXPECT_EQ(std::count(classes.begin(), classes.end(), cls), 1);
    }
    int count = objc_getClassList(nullptr, 0);
    EXPECT_EQ(count, static_cast<int>(classes.size()));

    // A short buffer is filled up to its size; the count is still the total.
    std::vector<Class> buffer(4, nullptr);
    EXPECT_EQ(objc_getClassList(buffer.data(), 3), count);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 3, [](Class cls) { return cls != nullptr; }));
    EXPECT_EQ(buffer[3], nullptr);
}

TEST(ClassMethods, AllocIsAnInheritedClassMethodMadeByTheFactory)
{
    Ref<NSObject> sprout = objc_msgSendClass(Sprout::classObject(), SELECTOR(alloc));
    Ref<NSObject> shoot = objc_msgSendClass(Shoot::classObject(), SELECTOR(alloc));
    ASSERT_TRUE(sprout && shoot);
    EXPECT_TRUE(sprout->isMemberOfClass(Sprout::classObject()));
    EXPECT_TRUE(shoot->isMemberOfClass(Shoot::classObject()));
    EXPECT_EQ(class_getClassMethod(Shoot::classObject(), SELECTOR(alloc)), class_getClassMethod(NSObject::classObject(), SELECTOR(alloc)));
    EXPECT_STREQ(method_getTypeEncoding(class_getClassMethod(Shoot::classObject(), SELECTOR(alloc))), "@#:");
    EXPECT_FALSE(objc_msgSendClass(Seed::classObject(), SELECTOR(alloc))) << "no factory, no instance";
    EXPECT_FALSE(Seed::classObject()->createInstance());
}

TEST(ClassMethods, CreateInstanceGoesThroughAlloc)
{
    // A class of its own, so that the replacement affects no other test.
    Class shoot = Shoot::classObject();
    int allocs = 0;
    Method inherited = class_getClassMethod(shoot, SELECTOR(alloc));
    ASSERT_TRUE(class_addClassMethod(shoot, SELECTOR(alloc),
        [&allocs, original = method_getClassImplementation(inherited)](Class self, SEL cmd, NSObject*, NSObject*) {
            ++allocs;
            return original(self, cmd, nullptr, nullptr);
        },
        { nullptr, method_getTypeEncoding(inherited) }));
    EXPECT_FALSE(class_addClassMethod(shoot, SELECTOR(alloc), nullptr)) << "the class has its own now";

    Ref<NSObject> made = shoot->createInstance();
    EXPECT_TRUE(made && made->isMemberOfClass(shoot));
    EXPECT_TRUE(Sprout::classObject()->createInstance());
    EXPECT_EQ(allocs, 1) << "the superclass keeps the root's alloc";
    EXPECT_STREQ(method_getTypeEncoding(class_getClassMethod(shoot, SELECTOR(alloc))), "@#:");

    // Restore the root's behaviour for later tests.
    method_setClassImplementation(class_getClassMethod(shoot, SELECTOR(alloc)), method_getClassImplementation(inherited));
    EXPECT_FALSE(method_getTypedImplementation(class_getClassMethod(shoot, SELECTOR(alloc))).function);
}

TEST(ClassMethods, ObjectOnlyTypedClassMethodsAreSendable)
{
    Ref<NSObject> greeting = objc_msgSendClass(Shoot::classObject(), SELECTOR(greet:), NSSTR("you"));
    ASSERT_TRUE(greeting);
    EXPECT_TRUE(greeting->isEqual(NSSTR("Shoot greets you")));
    EXPECT_FALSE(objc_msgSendClass(nullptr, SELECTOR(greet:))) << "a nil receiver answers nil";
    try {
        objc_msgSendClass(Sprout::classObject(), SELECTOR(wither));
        ADD_FAILURE() << "an unknown class method raises";
    } catch (const ObjCException& e) {
        std::string reason = e.exception()->reason()->UTF8String();
        EXPECT_EQ(reason.rfind("+[Sprout wither]: unrecognized selector sent to class 0x", 0), 0u) << reason;
    }
}

TEST(Dealloc, AClassesOwnDeallocRunsWhenItsInstancesAreDestroyed)
{
    static std::vector<std::string> events;
    static SEL original = sel_registerName("leafTest_originalDealloc");
    Class leaf = Leaf::classObject();
    Method root = class_getInstanceMethod(leaf, SELECTOR(dealloc));
    ASSERT_TRUE(root);
    EXPECT_STREQ(method_getTypeEncoding(root), "v@:");

    // The usual exchange: `dealloc` runs the hook, which sends the saved
    // selector to the object being destroyed.
    ASSERT_TRUE(class_addMethod(leaf, SELECTOR(dealloc), method_getImplementation(root), method_getTypedImplementation(root)));
    ASSERT_TRUE(class_addMethod(leaf, original, [](NSObject* self, SEL, NSObject*, NSObject*) -> Ref<NSObject> {
        events.push_back(std::string(class_getName(self->getClass())) + (self->isDeallocating() ? " deallocating" : " alive"));
        return objc_msgSend(self, original);
    }));
    method_exchangeImplementations(class_getInstanceMethod(leaf, SELECTOR(dealloc)), class_getInstanceMethod(leaf, original));

    Weak<Leaf> weakLeaf;
    {
        Ref<Leaf> leafObject = make<Leaf>();
        weakLeaf = leafObject;
        Ref<Bud> bud = make<Bud>();
        Ref<Sprout> other = make<Sprout>();
    }
    EXPECT_FALSE(weakLeaf.lock());
    EXPECT_EQ(events, (std::vector<std::string> { "Bud deallocating", "Leaf deallocating" }));
}
