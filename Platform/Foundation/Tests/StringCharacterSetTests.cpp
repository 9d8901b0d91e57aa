// StringCharacterSetTests.cpp: membership of the standard and URL character
// sets, sets made from strings and ranges, inversion.
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSString.h>

#include "StringsTestSupport.h"

#include <gtest/gtest.h>

using namespace StringsTest;

namespace {

TEST(CharacterSet, StandardSetMembership)
{
    struct {
        const char* label;
        NSCharacterSet* set;
        UTF32Char character;
        bool member;
    } cases[] = {
        { "whitespace space", NSCharacterSet::whitespaceCharacterSet(), ' ', true },
        { "whitespace tab", NSCharacterSet::whitespaceCharacterSet(), '\t', true },
        { "whitespace no-break space", NSCharacterSet::whitespaceCharacterSet(), 0xa0, true },
        { "whitespace newline", NSCharacterSet::whitespaceCharacterSet(), '\n', false },
        { "whitespaceAndNewline newline", NSCharacterSet::whitespaceAndNewlineCharacterSet(), '\n', true },
        { "whitespaceAndNewline CR", NSCharacterSet::whitespaceAndNewlineCharacterSet(), '\r', true },
        { "whitespaceAndNewline NEL", NSCharacterSet::whitespaceAndNewlineCharacterSet(), 0x85, true },
        { "whitespaceAndNewline line separator", NSCharacterSet::whitespaceAndNewlineCharacterSet(), 0x2028, true },
        { "whitespaceAndNewline letter", NSCharacterSet::whitespaceAndNewlineCharacterSet(), 'a', false },
        { "newline paragraph separator", NSCharacterSet::newlineCharacterSet(), 0x2029, true },
        { "newline space", NSCharacterSet::newlineCharacterSet(), ' ', false },
        { "decimalDigit 7", NSCharacterSet::decimalDigitCharacterSet(), '7', true },
        { "decimalDigit Arabic-Indic three", NSCharacterSet::decimalDigitCharacterSet(), 0x0663, true },
        { "decimalDigit mathematical bold one", NSCharacterSet::decimalDigitCharacterSet(), 0x1d7cf, true },
        { "decimalDigit a", NSCharacterSet::decimalDigitCharacterSet(), 'a', false },
        { "decimalDigit superscript two", NSCharacterSet::decimalDigitCharacterSet(), 0xb2, false },
        { "alphanumeric é", NSCharacterSet::alphanumericCharacterSet(), 0xe9, true },
        { "alphanumeric superscript two", NSCharacterSet::alphanumericCharacterSet(), 0xb2, true },
        { "alphanumeric underscore", NSCharacterSet::alphanumericCharacterSet(), '_', false },
        { "letter combining acute", NSCharacterSet::letterCharacterSet(), 0x301, true },
        { "letter digit", NSCharacterSet::letterCharacterSet(), '1', false },
        { "letter CJK", NSCharacterSet::letterCharacterSet(), 0x4e2d, true },
        { "lowercase a", NSCharacterSet::lowercaseLetterCharacterSet(), 'a', true },
        { "lowercase A", NSCharacterSet::lowercaseLetterCharacterSet(), 'A', false },
        { "uppercase title-case digraph", NSCharacterSet::uppercaseLetterCharacterSet(), 0x1c5, true },
        { "punctuation !", NSCharacterSet::punctuationCharacterSet(), '!', true },
        { "punctuation $", NSCharacterSet::punctuationCharacterSet(), '$', false },
        { "symbol $", NSCharacterSet::symbolCharacterSet(), '$', true },
        { "symbol emoji", NSCharacterSet::symbolCharacterSet(), 0x1f600, true },
        { "control NUL", NSCharacterSet::controlCharacterSet(), 0, true },
        { "control zero-width joiner", NSCharacterSet::controlCharacterSet(), 0x200d, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.set->longCharacterIsMember(c.character), c.member);
        if (c.character <= 0xffff) {
            EXPECT_EQ(c.set->characterIsMember(static_cast<unichar>(c.character)), c.member);
        }
    }
}

TEST(CharacterSet, URLSetsHoldTheirPartsCharacters)
{
    struct {
        const char* label;
        NSCharacterSet* set;
        const char* members;
        const char* nonMembers;
    } cases[] = {
        { "query", NSCharacterSet::URLQueryAllowedCharacterSet(), "aZ09-._~!$&'()*+,;=:@/?", "#[]% \"<>\\^`{|}" },
        { "fragment", NSCharacterSet::URLFragmentAllowedCharacterSet(), "aZ09-._~!$&'()*+,;=:@/?", "#[]% \"<>" },
        { "path", NSCharacterSet::URLPathAllowedCharacterSet(), "aZ09-._~!$&'()*+,=:@/", "?#;[]% " },
        { "host", NSCharacterSet::URLHostAllowedCharacterSet(), "aZ09-._~!$&'()*+,;=:[]", "/?#@% " },
        { "user", NSCharacterSet::URLUserAllowedCharacterSet(), "aZ09-._~!$&'()*+,;=", ":/?#@[]% " },
        { "password", NSCharacterSet::URLPasswordAllowedCharacterSet(), "aZ09-._~!$&'()*+,;=", ":/?#@[]% " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* p = c.members; *p; ++p)
            EXPECT_TRUE(c.set->characterIsMember(static_cast<unichar>(*p))) << *p;
        for (const char* p = c.nonMembers; *p; ++p)
            EXPECT_FALSE(c.set->characterIsMember(static_cast<unichar>(*p))) << *p;
        EXPECT_FALSE(c.set->longCharacterIsMember(0xe9));
    }
}

TEST(CharacterSet, MadeFromStringsAndRanges)
{
    Ref<NSCharacterSet> set = NSCharacterSet::characterSetWithCharactersInString(NSSTR("ab😀"));
    EXPECT_TRUE(set->characterIsMember('a'));
    EXPECT_FALSE(set->characterIsMember('c'));
    EXPECT_TRUE(set->longCharacterIsMember(0x1f600));
    // The halves of a pair are not members by themselves.
    EXPECT_FALSE(set->characterIsMember(0xd83d));
    EXPECT_FALSE(set->longCharacterIsMember(0x110000));

    Ref<NSCharacterSet> inverted = set->invertedSet();
    EXPECT_FALSE(inverted->characterIsMember('a'));
    EXPECT_TRUE(inverted->characterIsMember('c'));
    EXPECT_FALSE(inverted->longCharacterIsMember(0x1f600));
    EXPECT_TRUE(inverted->longCharacterIsMember(0x1f601));
    EXPECT_TRUE(set->invertedSet()->invertedSet()->isEqual(set));

    Ref<NSCharacterSet> range = NSCharacterSet::characterSetWithRange(NSMakeRange('a', 3));
    EXPECT_TRUE(range->characterIsMember('c'));
    EXPECT_FALSE(range->characterIsMember('d'));
    EXPECT_TRUE(NSCharacterSet::alphanumericCharacterSet()->isSupersetOfSet(range));
    EXPECT_FALSE(range->isSupersetOfSet(NSCharacterSet::alphanumericCharacterSet()));

    Ref<NSCharacterSet> same = NSCharacterSet::characterSetWithCharactersInString(NSSTR("😀ba"));
    EXPECT_TRUE(set->isEqual(same));
    EXPECT_EQ(set->hash(), same->hash());
    EXPECT_FALSE(NSCharacterSet::characterSetWithCharactersInString(nullptr)->characterIsMember('a'));
}

}
