// NSAttributedString+HVFoundation.cpp: trimming attributed strings.
#include <HVFoundation/NSAttributedString+HVFoundation.h>

#include <Foundation/NSAttributedString.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSString.h>

namespace hv {

Ref<NSAttributedString> hv_attributedStringByTrimmingWhitespace(const NSAttributedString* string)
{
    if (!string)
        return nullptr;
    Ref<NSString> text = string->string();
    NSUInteger length = text ? text->length() : 0;
    if (!length)
        return Ref<NSAttributedString>(const_cast<NSAttributedString*>(string));

    NSCharacterSet* whitespace = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    NSUInteger start = 0;
    while (start < length && whitespace->characterIsMember(text->characterAtIndex(start)))
        ++start;
    NSUInteger end = length;
    while (end > start && whitespace->characterIsMember(text->characterAtIndex(end - 1)))
        --end;
    return string->attributedSubstringFromRange(NSMakeRange(start, end - start));
}

} // namespace hv
