#include <HVBase/NSObject+HVDescribable.h>

#include <ObjC/Reflection.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <ObjC/Runtime.h>
#include <Testing/Strings.h>

#include <string>

namespace {

// Knows nothing of levels.
class PlainThing : public NSObject {
    OBJC_CLASS(PlainThing, NSObject)
public:
    Ref<NSString> description() const override { return NSSTR("plain"); }
    Ref<NSString> debugDescription() const override { return NSSTR("plain-debug"); }
};

// Describes itself by level, with and without the indent.
class LevelThing : public NSObject, public HVDescribable {
    OBJC_CLASS(LevelThing, NSObject, HVDescribable)
public:
    Ref<NSString> f_describeLevelIndent(HVDescriptionLevel level, NSUInteger indent) const override
    {
        if (level == 2)
            return nullptr;
        return NSString::stringWithFormat("L%u/I%u", level, indent);
    }
    Ref<NSString> f_describeLevel(HVDescriptionLevel level) const override { return NSString::stringWithFormat("only L%u", level); }
};

// Inherits its hooks.
class InheritedLevelThing : public LevelThing {
    OBJC_CLASS(InheritedLevelThing, LevelThing)
};

// A model object that prints its fields as a tree.
class TreeThing : public NSObject, public HVDescribable {
    OBJC_CLASS(TreeThing, NSObject, HVDescribable)
public:
    TreeThing(const char* name, Ref<TreeThing> child) : m_name(NSString::stringWithUTF8String(name)), m_child(std::move(child)) { }
    void addRecursiveDescriptionToString(NSMutableString* string, NSUInteger indentLevel) const override
    {
        string->appendString(NSSTR("\n"));
        hv::HVDescriptionAppendField(string, indentLevel, "name", m_name);
        hv::HVDescriptionAppendField(string, indentLevel, "child", m_child);
    }

private:
    Ref<NSString> m_name;
    Ref<TreeThing> m_child;
};

class ViewLikeThing : public NSObject {
    OBJC_CLASS(ViewLikeThing, NSObject)
public:
    Ref<NSString> recursiveDescription() const { return NSSTR("view tree"); }
};

}

OBJC_REGISTER_CLASS(PlainThing)
OBJC_REGISTER_CLASS(LevelThing)
OBJC_REGISTER_CLASS(InheritedLevelThing)
OBJC_REGISTER_CLASS(TreeThing)
OBJC_REGISTER_CLASS(ViewLikeThing, .methods = { objc_method<&ViewLikeThing::recursiveDescription, "recursiveDescription">() })

using HVDescribableTest = SoftAssertCapture;

static std::string address(const NSObject* object)
{
    return NSString::stringWithFormat("%p", object)->utf8();
}

TEST(HVDescribable, ArrayAtLevelZeroAndOne)
{
    Ref<NSArray> array = NSArray::arrayWithObjects({ ns("a"), ns("b") });
    EXPECT_EQ(hv::f_description(array)->utf8(), "(\n    a,\n    b\n)");
    EXPECT_EQ(hv::f_debugDescription(array)->utf8(), "<NSArray:" + address(array) + ">(\n    a,\n    b\n)");
    EXPECT_EQ(hv::f_description(NSArray::array())->utf8(), "(\n)");
}

TEST(HVDescribable, SetsAndNesting)
{
    Ref<NSSet> set = NSSet::setWithObject(ns("x"));
    EXPECT_EQ(hv::f_description(set)->utf8(), "{(\n    x\n)}");
    Ref<NSOrderedSet> orderedSet = NSOrderedSet::orderedSetWithObjects({ ns("x"), ns("y") });
    EXPECT_EQ(hv::f_bugDescription(orderedSet)->utf8(), "<NSOrderedSet:" + address(orderedSet) + ">{(\n    x,\n    y\n)}");
    // A nested array is described at indent 1 (its own lines padded one
    // step) and then put after the element padding; a nested set starts at
    // indent 0 wherever it is.
    Ref<NSArray> nested = NSArray::arrayWithObjects({ NSArray::arrayWithObject(ns("i")), set });
    EXPECT_EQ(hv::f_description(nested)->utf8(), "(\n        (\n        i\n    ),\n    {(\n    x\n)}\n)");
}

TEST(HVDescribable, DictionaryPutsCollectionsOnTheirOwnLine)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { ns("k"), ns("v") },
        { ns("list"), NSArray::arrayWithObject(ns("e")) },
    });
    EXPECT_EQ(hv::f_description(dictionary)->utf8(), "{\n    k = v;\n    list = \n    (\n        e\n    );\n}");
    EXPECT_EQ(hv::f_infoDescription(dictionary)->utf8(), "<NSDictionary:" + address(dictionary) + ">{\n    k = v;\n    list = \n    <NSArray:" + address(dictionary->objectForKey(ns("list"))) + ">(\n        e\n    );\n}");
}

TEST(HVDescribable, IndexSetsFromLevelTwo)
{
    Ref<NSMutableIndexSet> indexes = NSMutableIndexSet::indexSet();
    indexes->addIndex(1);
    indexes->addIndex(2);
    indexes->addIndex(5);
    EXPECT_EQ(hv::f_bugDescription(indexes)->utf8(), "[count:3 indexes:1 2 5]");
    EXPECT_EQ(hv::f_infoDescription(indexes)->utf8(), "[count:3 indexes:1 2 5]");
    EXPECT_EQ(hv::f_description(indexes)->utf8(), indexes->description()->utf8());
    EXPECT_EQ(hv::f_describeLevel(NSIndexSet::indexSet().get(), 2)->utf8(), "[count:0 indexes:]");
}

TEST(HVDescribable, FallbacksOfPlainObjectsAndHooks)
{
    Ref<PlainThing> plain = make<PlainThing>();
    EXPECT_EQ(hv::f_description(plain)->utf8(), "plain");
    EXPECT_EQ(hv::f_debugDescription(plain)->utf8(), "plain-debug");
    EXPECT_EQ(hv::f_infoDescription(plain)->utf8(), "plain-debug");

    Ref<LevelThing> leveled = make<LevelThing>();
    EXPECT_EQ(hv::f_description(leveled)->utf8(), "L0/I0");
    EXPECT_EQ(hv::f_infoDescription(leveled)->utf8(), "L3/I0");
    // The indent hook gives nothing at level 2: the level hook answers.
    EXPECT_EQ(hv::f_bugDescription(leveled)->utf8(), "only L2");

    EXPECT_EQ(hv::f_description(make<InheritedLevelThing>())->utf8(), "L0/I0");
    Ref<NSString> string = ns("itself");
    EXPECT_EQ(hv::f_bugDescription(string).get(), string.get());
    EXPECT_EQ(hv::f_description(nullptr), nullptr);

    // Elements are described through their hooks at indent + 1.
    Ref<NSArray> array = NSArray::arrayWithObjects({ leveled, plain });
    EXPECT_EQ(hv::f_debugDescription(array)->utf8(), "<NSArray:" + address(array) + ">(\n    L1/I1,\n    plain-debug\n)");
    EXPECT_EQ(hv::HVDescribeObjectAtLevel(leveled, 7, 2)->utf8(), "L7/I2");
    EXPECT_EQ(hv::HVDescribeObjectAtLevel(plain, 7, 2)->utf8(), "plain-debug");
}

TEST_F(HVDescribableTest, LevelFromSelector)
{
    Ref<LevelThing> leveled = make<LevelThing>();
    EXPECT_EQ(hv::HVDescribeWithSelector(leveled, SELECTOR(f_recursiveDescription))->utf8(), "L3/I0");
    EXPECT_TRUE(takeAssertions().empty());
    EXPECT_EQ(hv::HVDescribeWithSelector(leveled, SELECTOR(description))->utf8(), "L0/I0");
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: unexpected SEL: description" });
}

TEST(HVDescribable, RecursiveDescriptions)
{
    Ref<TreeThing> tree = make<TreeThing>("root", make<TreeThing>("leaf", nullptr));
    EXPECT_EQ(hv::hv_recursiveDescription(tree)->utf8(), "\nname:root\nchild:\n  name:leaf\n");
    EXPECT_EQ(hv::hv_recursiveDescription(make<ViewLikeThing>())->utf8(), "view tree");
    EXPECT_EQ(hv::hv_recursiveDescription(make<PlainThing>())->utf8(), "plain");

    Ref<NSMutableString> string = NSMutableString::string();
    hv::HVDescriptionAppendField(string, 3, "missing", nullptr);
    EXPECT_EQ(string->length(), 0u);
    hv::HVDescriptionAppendField(string, 1, "plain", make<PlainThing>());
    EXPECT_EQ(string->utf8(), "  plain:plain\n");
}

TEST(HVDescribable, DescriptionBeginAndEnd)
{
    Ref<PlainThing> plain = make<PlainThing>();
    Ref<NSMutableString> description = hv::HVDescriptionBegin(plain);
    EXPECT_EQ(description->utf8(), "<PlainThing:" + address(plain));
    EXPECT_EQ(hv::HVDescriptionEnd(description).get(), description.get());
    EXPECT_EQ(description->utf8(), "<PlainThing:" + address(plain) + ">");
}

TEST(HVDescribable, ClassCacheIsFilledAtLoad)
{
    EXPECT_EQ(HVNSArrayClass, NSArray::classObject());
    EXPECT_EQ(HVNSStringClass, NSString::classObject());
    EXPECT_EQ(HVNSMutableDictionaryClass, NSMutableDictionary::classObject());
    EXPECT_TRUE(ns("x")->isKindOfClass(HVNSStringClass));
}
