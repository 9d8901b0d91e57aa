#include <Foundation/NSAttributedString.h>

#include "StringsTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSNumber.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using StringsTest::raisedName;

namespace {

// Picks the overload that takes a string.
NSString* const kNilString = nullptr;

Ref<NSDictionary> attrs(std::initializer_list<std::pair<const char*, int>> entries)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    for (auto [key, value] : entries)
        dictionary->setObject(NSNumber::numberWithInt(value), ns(key));
    return dictionary->copy();
}

std::string render(NSDictionary* attributes)
{
    if (!attributes)
        return "{nil}";
    std::vector<std::string> pairs;
    for (NSObject* key : *attributes)
        pairs.push_back(str(key->description()) + "=" + str(attributes->objectForKey(key)->description()));
    std::sort(pairs.begin(), pairs.end());
    std::string out = "{";
    for (size_t i = 0; i < pairs.size(); ++i)
        out += (i ? "," : "") + pairs[i];
    return out + "}";
}

// Each run as the primitive reports it: "ab{k=1}cd{}".
std::string runs(const NSAttributedString* string)
{
    std::string out;
    Ref<NSString> characters = string->string();
    for (NSUInteger position = 0; position < string->length();) {
        NSRange effective;
        Ref<NSDictionary> attributes = string->attributesAtIndex(position, &effective);
        EXPECT_EQ(effective.location, position);
        out += str(characters->substringWithRange(effective)) + render(attributes);
        position = NSMaxRange(effective);
    }
    return out;
}

// Two runs "ab{k=1}cd{k=2}".
Ref<NSMutableAttributedString> twoRuns()
{
    Ref<NSMutableAttributedString> string = NSMutableAttributedString::create(ns("abcd"));
    string->setAttributes(attrs({ { "k", 1 } }), NSMakeRange(0, 2));
    string->setAttributes(attrs({ { "k", 2 } }), NSMakeRange(2, 2));
    return string;
}

// A subclass that answers one-character runs of its own, to show that the
// derived methods work through the primitives.
class CharacterRunString : public NSAttributedString {
    OBJC_CLASS(CharacterRunString, NSAttributedString)
public:
    CharacterRunString(NSString* string, std::vector<Ref<NSDictionary>> perCharacter)
        : m_string(string)
        , m_attributes(std::move(perCharacter))
    {
    }
    using NSAttributedString::attributesAtIndex;
    Ref<NSString> string() const override { return m_string; }
    Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const override
    {
        if (index >= m_string->length())
            NSException::raise(NSRangeException, "out of bounds");
        if (effectiveRange)
            *effectiveRange = NSMakeRange(index, 1);
        return m_attributes[index];
    }

private:
    Ref<NSString> m_string;
    std::vector<Ref<NSDictionary>> m_attributes;
};

} // namespace

OBJC_REGISTER_CLASS(CharacterRunString)

TEST(AttributedString, CreationAndPrimitives)
{
    Ref<NSAttributedString> plain = NSAttributedString::create(ns("abc"));
    EXPECT_EQ(runs(plain), "abc{}");
    EXPECT_EQ(plain->length(), 3u);

    Ref<NSAttributedString> styled = NSAttributedString::create(ns("abc"), attrs({ { "k", 1 } }));
    NSRange effective;
    EXPECT_EQ(render(styled->attributesAtIndex(1, &effective)), "{k=1}");
    EXPECT_EQ(effective, NSMakeRange(0, 3));
    EXPECT_EQ(str(styled->attribute(ns("k"), 2, nullptr)->description()), "1");
    EXPECT_FALSE(styled->attribute(ns("missing"), 2, nullptr));

    Ref<NSAttributedString> empty = NSAttributedString::create(ns(""), attrs({ { "k", 1 } }));
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_EQ(runs(empty), "");

    // The attributes are copied: changing the caller's dictionary changes nothing.
    Ref<NSMutableDictionary> mutableAttributes = NSMutableDictionary::dictionary();
    mutableAttributes->setObject(ns("v"), ns("k"));
    Ref<NSAttributedString> copied = NSAttributedString::create(ns("x"), mutableAttributes);
    mutableAttributes->setObject(ns("w"), ns("k"));
    EXPECT_EQ(render(copied->attributesAtIndex(0, nullptr)), "{k=v}");

    // UTF-16 units: the emoji takes two.
    Ref<NSMutableAttributedString> wide = NSMutableAttributedString::create(ns("a😀b"));
    EXPECT_EQ(wide->length(), 4u);
    wide->addAttribute(ns("k"), NSNumber::numberWithInt(1), NSMakeRange(1, 2));
    EXPECT_EQ(runs(wide), "a{}😀{k=1}b{}");
}

TEST(AttributedString, EditsKeepRunsCoalesced)
{
    struct Case {
        const char* name;
        std::function<void(NSMutableAttributedString*)> edit;
        const char* expected;
    };
    const Case cases[] = {
        { "set equal attributes joins runs", [](NSMutableAttributedString* s) { s->setAttributes(attrs({ { "k", 1 } }), NSMakeRange(2, 2)); }, "abcd{k=1}" },
        { "set inside a run splits it", [](NSMutableAttributedString* s) { s->setAttributes(nullptr, NSMakeRange(1, 2)); }, "a{k=1}bc{}d{k=2}" },
        { "set over an empty range does nothing", [](NSMutableAttributedString* s) { s->setAttributes(nullptr, NSMakeRange(2, 0)); }, "ab{k=1}cd{k=2}" },
        { "add across runs keeps each run's others", [](NSMutableAttributedString* s) { s->addAttribute(ns("j"), NSNumber::numberWithInt(9), NSMakeRange(1, 2)); }, "a{k=1}b{j=9,k=1}c{j=9,k=2}d{k=2}" },
        { "add replaces a value", [](NSMutableAttributedString* s) { s->addAttributes(attrs({ { "k", 2 } }), NSMakeRange(0, 2)); }, "abcd{k=2}" },
        { "remove leaves the rest and rejoins", [](NSMutableAttributedString* s) { s->removeAttribute(ns("k"), NSMakeRange(0, 4)); }, "abcd{}" },
        { "remove of an absent name", [](NSMutableAttributedString* s) { s->removeAttribute(ns("x"), NSMakeRange(0, 4)); }, "ab{k=1}cd{k=2}" },
        { "replace takes the first replaced character's attributes", [](NSMutableAttributedString* s) { s->replaceCharactersInRange(NSMakeRange(1, 2), ns("XYZ")); }, "aXYZ{k=1}d{k=2}" },
        { "insert takes the preceding character's attributes", [](NSMutableAttributedString* s) { s->replaceCharactersInRange(NSMakeRange(2, 0), ns("XY")); }, "abXY{k=1}cd{k=2}" },
        { "insert at the start takes the following character's", [](NSMutableAttributedString* s) { s->replaceCharactersInRange(NSMakeRange(0, 0), ns("X")); }, "Xab{k=1}cd{k=2}" },
        { "append takes the last character's", [](NSMutableAttributedString* s) { s->replaceCharactersInRange(NSMakeRange(4, 0), ns("X")); }, "ab{k=1}cdX{k=2}" },
        { "delete a whole run", [](NSMutableAttributedString* s) { s->deleteCharactersInRange(NSMakeRange(0, 2)); }, "cd{k=2}" },
        { "delete across runs", [](NSMutableAttributedString* s) { s->deleteCharactersInRange(NSMakeRange(1, 2)); }, "a{k=1}d{k=2}" },
        { "delete everything", [](NSMutableAttributedString* s) { s->deleteCharactersInRange(NSMakeRange(0, 4)); }, "" },
        { "attributed replace keeps the replacement's runs", [](NSMutableAttributedString* s) { s->replaceCharactersInRange(NSMakeRange(1, 2), NSAttributedString::create(ns("XY"), attrs({ { "k", 1 } }))); }, "aXY{k=1}d{k=2}" },
        { "insert attributed", [](NSMutableAttributedString* s) { s->insertAttributedString(NSAttributedString::create(ns("XY")), 2); }, "ab{k=1}XY{}cd{k=2}" },
        { "append self", [](NSMutableAttributedString* s) { s->appendAttributedString(s); }, "ab{k=1}cd{k=2}ab{k=1}cd{k=2}" },
        { "set attributed string", [](NSMutableAttributedString* s) { s->setAttributedString(NSAttributedString::create(ns("z"), attrs({ { "q", 3 } }))); }, "z{q=3}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSMutableAttributedString> string = twoRuns();
        string->beginEditing();
        c.edit(string);
        string->endEditing();
        EXPECT_EQ(runs(string), c.expected);
    }

    // An edit of an empty string gives its characters no attributes.
    Ref<NSMutableAttributedString> empty = NSMutableAttributedString::create(ns(""), attrs({ { "k", 1 } }));
    empty->replaceCharactersInRange(NSMakeRange(0, 0), ns("new"));
    EXPECT_EQ(runs(empty), "new{}");
}

TEST(AttributedString, OutOfBoundsAndNilArgumentsRaise)
{
    struct Case {
        const char* name;
        std::function<void(NSMutableAttributedString*)> call;
        const char* exception;
    };
    const Case cases[] = {
        { "index at the length", [](NSMutableAttributedString* s) { s->attributesAtIndex(4, nullptr); }, "NSRangeException" },
        { "attribute at the length", [](NSMutableAttributedString* s) { s->attribute(ns("k"), 4, nullptr); }, "NSRangeException" },
        { "substring past the end", [](NSMutableAttributedString* s) { s->attributedSubstringFromRange(NSMakeRange(3, 2)); }, "NSRangeException" },
        { "range that wraps around", [](NSMutableAttributedString* s) { s->attributedSubstringFromRange(NSMakeRange(2, 0xFFFFFFFFu)); }, "NSRangeException" },
        { "enumeration past the end", [](NSMutableAttributedString* s) { s->enumerateAttributesInRange(NSMakeRange(0, 5), {}, [](NSDictionary*, NSRange, bool*) {}); }, "NSRangeException" },
        { "longest range outside its limit", [](NSMutableAttributedString* s) { s->attributesAtIndex(3, nullptr, NSMakeRange(0, 2)); }, "NSRangeException" },
        { "set attributes past the end", [](NSMutableAttributedString* s) { s->setAttributes(nullptr, NSMakeRange(4, 1)); }, "NSRangeException" },
        { "add attribute past the end", [](NSMutableAttributedString* s) { s->addAttribute(ns("k"), ns("v"), NSMakeRange(0, 5)); }, "NSRangeException" },
        { "replace past the end", [](NSMutableAttributedString* s) { s->replaceCharactersInRange(NSMakeRange(5, 0), ns("x")); }, "NSRangeException" },
        { "insert past the end", [](NSMutableAttributedString* s) { s->insertAttributedString(NSAttributedString::create(ns("x")), 5); }, "NSRangeException" },
        { "delete past the end", [](NSMutableAttributedString* s) { s->deleteCharactersInRange(NSMakeRange(3, 2)); }, "NSRangeException" },
        { "nil value", [](NSMutableAttributedString* s) { s->addAttribute(ns("k"), nullptr, NSMakeRange(0, 1)); }, "NSInvalidArgumentException" },
        { "nil name", [](NSMutableAttributedString* s) { s->removeAttribute(nullptr, NSMakeRange(0, 1)); }, "NSInvalidArgumentException" },
        { "nil replacement string", [](NSMutableAttributedString* s) { s->replaceCharactersInRange(NSMakeRange(0, 1), kNilString); }, "NSInvalidArgumentException" },
        { "nil attributed string", [](NSMutableAttributedString* s) { s->appendAttributedString(nullptr); }, "NSInvalidArgumentException" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSMutableAttributedString> string = twoRuns();
        EXPECT_EQ(raisedName([&] { c.call(string); }), c.exception);
        EXPECT_EQ(runs(string), "ab{k=1}cd{k=2}"); // unchanged
    }
    EXPECT_EQ(raisedName([] { NSAttributedString::create(ns(""))->attributesAtIndex(0, nullptr); }), "NSRangeException");
    EXPECT_EQ(raisedName([] { NSAttributedString::create(kNilString); }), "NSInvalidArgumentException");
}

TEST(AttributedString, EnumerationMergesRunsUnlessToldNot)
{
    Ref<NSDictionary> one = attrs({ { "k", 1 }, { "j", 5 } });
    Ref<NSDictionary> two = attrs({ { "k", 1 }, { "j", 6 } });
    // Characters a b c d e with one one two two one; the primitive answers
    // one-character runs.
    Ref<CharacterRunString> string = make<CharacterRunString>(ns("abcde"), std::vector<Ref<NSDictionary>> { one, attrs({ { "j", 5 }, { "k", 1 } }), two, two, one });

    auto collect = [&](NSRange range, NSAttributedStringEnumerationOptions options) {
        std::vector<NSRange> ranges;
        string->enumerateAttributesInRange(range, options, [&](NSDictionary*, NSRange run, bool*) { ranges.push_back(run); });
        return ranges;
    };
    EXPECT_EQ(collect(NSMakeRange(0, 5), {}), (std::vector<NSRange> { { 0, 2 }, { 2, 2 }, { 4, 1 } }));
    EXPECT_EQ(collect(NSMakeRange(1, 2), {}), (std::vector<NSRange> { { 1, 1 }, { 2, 1 } }));
    EXPECT_EQ(collect(NSMakeRange(0, 5), NSAttributedStringEnumerationReverse), (std::vector<NSRange> { { 4, 1 }, { 2, 2 }, { 0, 2 } }));
    EXPECT_EQ(collect(NSMakeRange(0, 3), NSAttributedStringEnumerationLongestEffectiveRangeNotRequired), (std::vector<NSRange> { { 0, 1 }, { 1, 1 }, { 2, 1 } }));
    EXPECT_TRUE(collect(NSMakeRange(5, 0), {}).empty());

    // One attribute: "k" is the same everywhere.
    std::vector<std::pair<std::string, NSRange>> values;
    string->enumerateAttribute(ns("k"), NSMakeRange(0, 5), {}, [&](NSObject* value, NSRange run, bool*) { values.push_back({ str(value->description()), run }); });
    EXPECT_EQ(values, (std::vector<std::pair<std::string, NSRange>> { { "1", { 0, 5 } } }));
    values.clear();
    string->enumerateAttribute(ns("none"), NSMakeRange(1, 3), {}, [&](NSObject* value, NSRange run, bool*) { values.push_back({ value ? "value" : "nil", run }); });
    EXPECT_EQ(values, (std::vector<std::pair<std::string, NSRange>> { { "nil", { 1, 3 } } }));

    // Stop ends it at once.
    int calls = 0;
    string->enumerateAttributesInRange(NSMakeRange(0, 5), {}, [&](NSDictionary*, NSRange, bool* stop) { ++calls; *stop = true; });
    EXPECT_EQ(calls, 1);

    // Longest effective range within a limit, both directions.
    NSRange longest;
    EXPECT_EQ(render(string->attributesAtIndex(1, &longest, NSMakeRange(0, 5))), "{j=5,k=1}");
    EXPECT_EQ(longest, NSMakeRange(0, 2));
    string->attribute(ns("k"), 2, &longest, NSMakeRange(1, 3));
    EXPECT_EQ(longest, NSMakeRange(1, 3));

    // The block may edit a mutable receiver: the runs were taken first.
    Ref<NSMutableAttributedString> mutableString = twoRuns();
    mutableString->enumerateAttributesInRange(NSMakeRange(0, 4), NSAttributedStringEnumerationReverse, [&](NSDictionary*, NSRange run, bool*) {
        mutableString->replaceCharactersInRange(run, ns("-"));
    });
    EXPECT_EQ(runs(mutableString), "-{k=1}-{k=2}");
}

TEST(AttributedString, EqualityCopiesAndSubstrings)
{
    Ref<NSMutableAttributedString> mutableString = twoRuns();
    Ref<CharacterRunString> sameByCharacter = make<CharacterRunString>(ns("abcd"), std::vector<Ref<NSDictionary>> { attrs({ { "k", 1 } }), attrs({ { "k", 1 } }), attrs({ { "k", 2 } }), attrs({ { "k", 2 } }) });
    EXPECT_TRUE(mutableString->isEqual(sameByCharacter));
    EXPECT_TRUE(sameByCharacter->isEqual(mutableString));
    EXPECT_EQ(mutableString->hash(), sameByCharacter->hash());
    EXPECT_FALSE(mutableString->isEqual(NSAttributedString::create(ns("abcd"))));
    EXPECT_FALSE(mutableString->isEqual(ns("abcd")));

    // The immutable copy is a snapshot; copying it again answers the same object.
    Ref<NSAttributedString> snapshot = mutableString->copy();
    EXPECT_FALSE(dyn_cast<NSMutableAttributedString>(snapshot.get()));
    EXPECT_EQ(snapshot->copy().get(), snapshot.get());
    Ref<NSMutableAttributedString> editable = snapshot->mutableCopy();
    mutableString->appendAttributedString(NSAttributedString::create(ns("e")));
    editable->deleteCharactersInRange(NSMakeRange(0, 1));
    EXPECT_EQ(runs(snapshot), "ab{k=1}cd{k=2}");
    EXPECT_EQ(runs(editable), "b{k=1}cd{k=2}");

    // A subclass's copy is a concrete string with the same runs.
    Ref<NSAttributedString> concrete = sameByCharacter->copy();
    EXPECT_STREQ(class_getName(concrete->getClass()), "NSConcreteAttributedString");
    EXPECT_EQ(runs(concrete), "ab{k=1}cd{k=2}");

    struct Case {
        NSRange range;
        const char* expected;
    };
    const Case cases[] = {
        { { 0, 4 }, "ab{k=1}cd{k=2}" },
        { { 1, 2 }, "b{k=1}c{k=2}" },
        { { 2, 2 }, "cd{k=2}" },
        { { 4, 0 }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(runs(snapshot->attributedSubstringFromRange(c.range)), c.expected);
        EXPECT_EQ(runs(sameByCharacter->attributedSubstringFromRange(c.range)), c.expected);
    }
    EXPECT_EQ(str(snapshot->description()), "ab{\n    k = 1;\n}cd{\n    k = 2;\n}");
}
