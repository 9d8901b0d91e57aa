#include <HVFoundation/HVAttributedString.h>

#include <HVFoundation/HVNSAttributedStringBuilder.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>
#include <Testing/Strings.h>
#include <UIKit/PlatformSettings.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Ref<NSDictionary> attrs(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    for (auto [key, value] : entries)
        dictionary->setObject(ns(value), ns(key));
    return dictionary->copy();
}

// The exception's name and reason, "" when the body raises none.
template<class Body>
std::string raised(Body&& body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return str(e.exception()->name()) + ": " + str(e.exception()->reason());
    }
    return "";
}

} // namespace

TEST(HVAttributedString, WithoutAttributesEveryIndexAnswersNilOverTheWholeText)
{
    Ref<NSDictionary> styled = attrs({ { "k", "v" } });
    NSDictionary* const none = nullptr;
    for (NSDictionary* attributes : { none, styled.get() }) {
        SCOPED_TRACE(attributes ? "with attributes" : "without");
        Ref<NSMutableString> source = NSMutableString::stringWithUTF8String("abc");
        Ref<HVAttributedString> string = make<HVAttributedString>(source, attributes);
        source->appendString(ns("def")); // the text was copied
        EXPECT_EQ(str(string->string()), "abc");
        for (NSUInteger index = 0; index < 3; ++index) {
            NSRange effective;
            Ref<NSDictionary> found = string->attributesAtIndex(index, &effective);
            EXPECT_EQ(effective, NSMakeRange(0, 3));
            if (attributes) {
                EXPECT_TRUE(found->isEqual(attributes));
            } else {
                EXPECT_FALSE(found);
            }
        }
    }
}

TEST(HVAttributedString, OverlappingRangesMergeWithTheLaterWinning)
{
    Ref<HVAttributedString> string = make<HVAttributedString>(ns("abcdefgh"), std::vector<HVRangeAttributes> {
        { NSMakeRange(0, 6), attrs({ { "font", "body" }, { "color", "red" } }) },
        { NSMakeRange(2, 6), attrs({ { "color", "blue" } }) },
        { NSMakeRange(3, 2), attrs({ { "link", "x" }, { "font", "bold" } }) },
    });
    struct Case {
        NSUInteger index;
        NSRange effective;
        const char* font;
        const char* color;
        const char* link;
    };
    const Case cases[] = {
        { 0, { 0, 2 }, "body", "red", "<nil>" },
        { 2, { 2, 1 }, "body", "blue", "<nil>" },
        { 3, { 3, 2 }, "bold", "blue", "x" },
        { 5, { 5, 1 }, "body", "blue", "<nil>" },
        { 7, { 6, 2 }, "<nil>", "blue", "<nil>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        NSRange effective;
        Ref<NSDictionary> found = string->attributesAtIndex(c.index, &effective);
        EXPECT_EQ(effective, c.effective);
        EXPECT_EQ(str(found->objectForKey(ns("font"))), c.font);
        EXPECT_EQ(str(found->objectForKey(ns("color"))), c.color);
        EXPECT_EQ(str(found->objectForKey(ns("link"))), c.link);
    }
    // Outside every range: nil up to the neighbouring ranges.
    Ref<HVAttributedString> gap = make<HVAttributedString>(ns("abcdef"), std::vector<HVRangeAttributes> { { NSMakeRange(2, 2), attrs({ { "k", "v" } }) } });
    NSRange effective;
    EXPECT_FALSE(gap->attributesAtIndex(0, &effective));
    EXPECT_EQ(effective, NSMakeRange(0, 2));
    EXPECT_FALSE(gap->attributesAtIndex(5, &effective));
    EXPECT_EQ(effective, NSMakeRange(4, 2));

    // A merge makes a new dictionary; the elements keep theirs.
    EXPECT_EQ(str(string->attributesAtIndex(0, nullptr)->objectForKey(ns("color"))), "red");

    // The platform's methods work on top: runs merge where the answers are equal.
    Ref<NSMutableAttributedString> flattened = string->mutableCopy();
    EXPECT_TRUE(flattened->isEqual(string));
    EXPECT_TRUE(string->isEqual(flattened));
    std::vector<NSRange> runs;
    string->enumerateAttributesInRange(NSMakeRange(0, 8), {}, [&](NSDictionary*, NSRange range, bool*) { runs.push_back(range); });
    EXPECT_EQ(runs, (std::vector<NSRange> { { 0, 2 }, { 2, 1 }, { 3, 2 }, { 5, 1 }, { 6, 2 } }));
    EXPECT_EQ(str(string->attributedSubstringFromRange(NSMakeRange(4, 2))->string()), "ef");
}

TEST(HVAttributedString, IndexAtTheLengthRaisesTheRangeException)
{
    EXPECT_EQ(raised([] { make<HVAttributedString>(ns("abc"))->attributesAtIndex(3, nullptr); }),
        "NSRangeException: -[HVAttributedString attributesAtIndex:effectiveRange:]: index out of bounds: (3 >= 3)");
    EXPECT_EQ(raised([] { make<HVAttributedString>(ns(""), attrs({ { "k", "v" } }))->attributesAtIndex(0, nullptr); }),
        "NSRangeException: -[HVAttributedString attributesAtIndex:effectiveRange:]: index out of bounds: (0 >= 0)");
}

TEST(HVAttributedString, FromAnAttributedStringKeepsEachRunAndCopiesAnswerTheSameObject)
{
    Ref<NSMutableAttributedString> source = NSMutableAttributedString::create(ns("plain bold end"));
    source->addAttribute(ns("font"), ns("bold"), NSMakeRange(6, 4));
    Ref<HVAttributedString> string = make<HVAttributedString>(source);
    source->deleteCharactersInRange(NSMakeRange(0, 6));

    EXPECT_EQ(str(string->string()), "plain bold end");
    NSRange effective;
    EXPECT_EQ(string->attributesAtIndex(0, &effective)->count(), 0u); // the run without attributes has an (empty) element
    EXPECT_EQ(effective, NSMakeRange(0, 6));
    EXPECT_EQ(str(string->attribute(ns("font"), 7, &effective)), "bold");
    EXPECT_EQ(effective, NSMakeRange(6, 4));
    EXPECT_EQ(string->attributesAtIndex(12, &effective)->count(), 0u);
    EXPECT_EQ(effective, NSMakeRange(10, 4));

    EXPECT_EQ(string->copy().get(), string.get());
    Ref<NSMutableAttributedString> editable = string->mutableCopy();
    EXPECT_STREQ(class_getName(editable->getClass()), "NSConcreteMutableAttributedString");

    // A nil text reads as an empty one.
    NSString* const noText = nullptr;
    Ref<HVAttributedString> nilText = make<HVAttributedString>(noText, attrs({ { "k", "v" } }));
    EXPECT_EQ(nilText->length(), 0u);
    EXPECT_EQ(nilText->mutableCopy()->length(), 0u);
}

// The copying hook changes the process's classes for good, so the older
// system runs in a child process.
static bool copiesBecomeHVAttributedStringsOnOlderSystems()
{
    PlatformSettings::current().systemVersion = "7.0";
    HVAttributedString::load();
    HVAttributedString::load(); // a second run must not swap the methods back

    Ref<NSAttributedString> platform = NSAttributedString::create(ns("abc"), attrs({ { "k", "v" } }));
    Ref<NSAttributedString> copied = platform->copy();
    Ref<NSMutableAttributedString> mutablePlatform = platform->mutableCopy();
    Ref<NSAttributedString> mutableCopied = mutablePlatform->copy();
    Ref<NSObject> original = objc_msgSend(platform.get(), SELECTOR(mangledCopyWithZone:));
    bool ok = dyn_cast<HVAttributedString>(copied.get()) && copied->isEqual(platform)
        && dyn_cast<HVAttributedString>(mutableCopied.get()) && mutableCopied->isEqual(platform)
        && original.get() == platform.get();
    if (!ok)
        std::fprintf(stderr, "copy: %s, mutable copy: %s\n", class_getName(object_getClass(copied.get())), class_getName(object_getClass(mutableCopied.get())));
    return ok;
}

TEST(HVAttributedString, CopyingHookActsOnlyBeforeSevenOne)
{
    EXPECT_EXIT(std::exit(copiesBecomeHVAttributedStringsOnOlderSystems() ? 0 : 1), testing::ExitedWithCode(0), "");

    // This process runs 7.1: the hook changed nothing.
    ScopedPlatformSettings settings;
    settings->systemVersion = "7.1";
    HVAttributedString::load();
    Ref<NSAttributedString> platform = NSAttributedString::create(ns("abc"));
    EXPECT_EQ(platform->copy().get(), platform.get());
    EXPECT_STREQ(class_getName(platform->mutableCopy()->copy()->getClass()), "NSConcreteAttributedString");
    EXPECT_FALSE(class_getInstanceMethod(objc_getClass("NSConcreteAttributedString"), SELECTOR(mangledCopyWithZone:)));
}

TEST(HVNSAttributedStringBuilder, ChainsAttributesAndStaysUsableAfterBuilding)
{
    Ref<HVNSAttributedStringBuilder> builder = HVNSAttributedStringBuilder::anAttributedStringWithText(ns("Ann Lee"));
    Ref<NSAttributedString> first = builder->withAttribute(ns("font"), ns("bold"), NSMakeRange(0, 3))->withAttribute(ns("color"), ns("red"), NSMakeRange(2, 3))->build();
    Ref<NSAttributedString> second = builder->withAttribute(ns("font"), ns("light"), NSMakeRange(4, 3))->build();

    NSRange effective;
    EXPECT_EQ(str(first->attributesAtIndex(2, &effective)), str(attrs({ { "font", "bold" }, { "color", "red" } })));
    EXPECT_EQ(effective, NSMakeRange(2, 1));
    EXPECT_FALSE(first->attribute(ns("font"), 4, nullptr));
    EXPECT_EQ(str(second->attribute(ns("font"), 4, nullptr)), "light");
    EXPECT_FALSE(dyn_cast<NSMutableAttributedString>(second.get()));
    EXPECT_NE(raised([&] { builder->withAttribute(ns("font"), ns("x"), NSMakeRange(5, 3)); }), "");
}
