#include <HVFoundation/NSAttributedString+HVFoundation.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// "text" + per run "[value of k]": "a[1]b c[2]".
std::string rendered(const NSAttributedString* string)
{
    std::string out;
    Ref<NSString> text = string->string();
    string->enumerateAttributesInRange(NSMakeRange(0, string->length()), {}, [&](NSDictionary* attributes, NSRange range, bool*) {
        NSObject* value = attributes->objectForKey(ns("k"));
        out += text->substringWithRange(range)->utf8() + "[" + (value ? value->description()->utf8() : "") + "]";
    });
    return out;
}

} // namespace

TEST(NSAttributedStringHVFoundation, TrimsWhitespaceAndNewlinesAtBothEndsKeepingAttributes)
{
    struct Case {
        const char* text;
        NSRange styled; // gets k = 1
        const char* expected;
    };
    const Case cases[] = {
        { "  Ann Lee\n", { 2, 3 }, "Ann[1] Lee[]" },
        { "\t a \r\n", { 0, 6 }, "a[1]" },
        { "Ann  Lee", { 3, 2 }, "Ann[]  [1]Lee[]" },
        { " \n\t ", { 0, 4 }, "" },
        { "\xE2\x80\x83x\xC2\xA0", { 1, 1 }, "x[1]" }, // em space, no-break space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<NSMutableAttributedString> string = NSMutableAttributedString::create(ns(c.text));
        string->addAttribute(ns("k"), ns("1"), c.styled);
        Ref<NSAttributedString> trimmed = hv::hv_attributedStringByTrimmingWhitespace(string);
        EXPECT_EQ(rendered(trimmed), c.expected);
    }

    // Nothing to trim: an equal string; empty: the receiver itself; nil: nil.
    Ref<NSAttributedString> plain = NSAttributedString::create(ns("Ann"), NSDictionary::dictionaryWithObject(ns("1"), ns("k")));
    EXPECT_TRUE(hv::hv_attributedStringByTrimmingWhitespace(plain)->isEqual(plain));
    Ref<NSAttributedString> empty = NSAttributedString::create(ns(""));
    EXPECT_EQ(hv::hv_attributedStringByTrimmingWhitespace(empty).get(), empty.get());
    EXPECT_FALSE(hv::hv_attributedStringByTrimmingWhitespace(nullptr));
}
