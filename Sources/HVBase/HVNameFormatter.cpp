#include <HVBase/HVNameFormatter.h>

#include <HVBase/HVAssert.h>

#include <CoreText/CTFont.h>
#include <CoreText/CTStringAttributes.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSString.h>
#include <UIKit/UIFont.h>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

OBJC_REGISTER_CLASS(HVNameFormatter)

namespace {

NSUInteger len(NSString* s)
{
    return s ? s->length() : 0;
}

Ref<NSString> join(std::initializer_list<NSString*> parts, NSString* separator)
{
    std::u16string text;
    bool first = true;
    for (NSString* part : parts) {
        if (!first)
            for (NSUInteger i = 0; i < separator->length(); ++i)
                text.push_back(separator->characterAtIndex(i));
        for (NSUInteger i = 0; i < part->length(); ++i)
            text.push_back(part->characterAtIndex(i));
        first = false;
    }
    return NSString::stringWithCharacters(reinterpret_cast<const unichar*>(text.data()), static_cast<NSUInteger>(text.size()));
}

} // namespace

Ref<NSString> HVNameFormatter::separatorForFullName(NSString* fullName)
{
    static NSString* const space = NSString::constantString(" ");
    static NSString* const none = NSString::constantString("");
    if (!fullName || fullName->length() == 0)
        return space;
    // A name without a UTF-8 form (a lone surrogate first) keeps the space.
    UChar32 c = fullName->characterAtIndex(0);
    if (U16_IS_SURROGATE(c)) {
        if (!U16_IS_SURROGATE_LEAD(c) || fullName->length() < 2 || !U16_IS_TRAIL(fullName->characterAtIndex(1)))
            return space;
        c = U16_GET_SUPPLEMENTARY(c, fullName->characterAtIndex(1));
    }
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status))
        return space;
    switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HANGUL:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_THAI:
    case USCRIPT_SIMPLIFIED_HAN:
    case USCRIPT_TRADITIONAL_HAN:
        return none;
    default:
        return space;
    }
}

Ref<NSString> HVNameFormatter::stringWithNameFormat(ABPersonCompositeNameFormat nameFormat, const Id<HVUserName>& name, NSRange* firstNameRangeOut, NSRange* lastNameRangeOut)
{
    HVAssertWithConditionText(name, "(userName)", "Name must not be nil");
    if (!name)
        return nullptr;
    Ref<NSString> full = name->fullName();
    HVAssertWithConditionText(len(full) > 0, "(userName.fullName.length > 0)", "Name must be non-empty");

    Ref<NSString> first = name->firstName();
    Ref<NSString> last = name->lastName();
    Ref<NSString> middle = name->middleName();

    NSRange firstRange = NSMakeRange(0, 0);
    NSRange lastRange = NSMakeRange(0, 0);
    Ref<NSString> text;
    NSUInteger f = len(first), m = len(middle), l = len(last), u = len(full);
    bool fullIsBoth = full && first && last && full->isEqualToString(first) && full->isEqualToString(last);
    if ((f == 0 && l == 0) || fullIsBoth) {
        if (u == 0)
            return nullptr;
        text = full;
        firstRange = lastRange = NSMakeRange(0, u);
    } else {
        Ref<NSString> separator = separatorForFullName(full);
        NSUInteger s = separator->length();
        bool firstFirst = nameFormat == kABPersonCompositeNameFormatFirstNameFirst;
        if (f && m && l) {
            if (firstFirst) {
                text = join({ first.get(), middle.get(), last.get() }, separator);
                firstRange = NSMakeRange(0, f);
                lastRange = NSMakeRange(f + m + 2 * s, l);
            } else {
                text = join({ last.get(), first.get(), middle.get() }, separator);
                // Mirrors the last-name range of the other order.
                firstRange = NSMakeRange(l + m + 2 * s, f);
                lastRange = NSMakeRange(0, l);
            }
        } else if (f && l) {
            if (firstFirst) {
                text = join({ first.get(), last.get() }, separator);
                firstRange = NSMakeRange(0, f);
                lastRange = NSMakeRange(f + s, l);
            } else {
                text = join({ last.get(), first.get() }, separator);
                firstRange = NSMakeRange(l + s, f);
                lastRange = NSMakeRange(0, l);
            }
        } else {
            text = f ? first : last;
            firstRange = lastRange = NSMakeRange(0, text->length());
        }
    }
    if (firstNameRangeOut)
        *firstNameRangeOut = firstRange;
    if (lastNameRangeOut)
        *lastNameRangeOut = lastRange;
    return text;
}

Ref<NSMutableAttributedString> HVNameFormatter::stringWithText(NSString* text, CTFont* fontRef)
{
    if (!text || !fontRef)
        return nullptr;
    return NSMutableAttributedString::create(text, NSDictionary::dictionaryWithObject(fontRef, kCTFontAttributeName));
}

Ref<NSAttributedString> HVNameFormatter::stringWithSortOrder(ABPersonSortOrdering sortOrder, ABPersonCompositeNameFormat nameFormat, const Id<HVUserName>& name,
    CTFont* fontRef, CTFont* boldFontRef, bool boldSortedNameComponent)
{
    if (!fontRef)
        return nullptr;
    NSRange firstNameRange;
    NSRange lastNameRange;
    Ref<NSString> displayName = stringWithNameFormat(nameFormat, name, &firstNameRange, &lastNameRange);
    Ref<NSMutableAttributedString> string = stringWithText(displayName, fontRef);
    if (!string)
        return nullptr;
    // The platform would raise on a nil bold font; the name stays regular.
    if (boldSortedNameComponent && boldFontRef) {
        if (sortOrder == kABPersonSortByFirstName)
            string->addAttribute(kCTFontAttributeName, boldFontRef, firstNameRange);
        else if (sortOrder == kABPersonSortByLastName)
            string->addAttribute(kCTFontAttributeName, boldFontRef, lastNameRange);
    }
    return string;
}

Ref<NSAttributedString> HVNameFormatter::stringWithSortOrder(ABPersonSortOrdering sortOrder, ABPersonCompositeNameFormat nameFormat, const Id<HVUserName>& name,
    UIFont* font, UIFont* boldFont, bool boldSortedNameComponent)
{
    if (!font || !boldFont)
        return nullptr;
    Ref<CTFont> fontRef = CTFontCreateWithName(font->fontName(), font->pointSize(), nullptr);
    Ref<CTFont> boldFontRef = CTFontCreateWithName(boldFont->fontName(), boldFont->pointSize(), nullptr);
    return stringWithSortOrder(sortOrder, nameFormat, name, fontRef.get(), boldFontRef.get(), boldSortedNameComponent);
}
