#include <CoreText/CTTypesetter.h>

#include "CTShapedText.h"

#include <CoreText/CTLine.h>

OBJC_REGISTER_CLASS(CTTypesetter)

CTTypesetter::CTTypesetter(const NSAttributedString* string)
    : m_shapedText(std::make_shared<CTShapedText>(string))
{
}

CTTypesetter::~CTTypesetter() = default;

Ref<CTTypesetter> CTTypesetterCreateWithAttributedString(const NSAttributedString* string)
{
    return string ? make<CTTypesetter>(string) : nullptr;
}

Ref<CTLine> CTTypesetterCreateLine(CTTypesetterRef typesetter, CFRange stringRange)
{
    if (!typesetter)
        return nullptr;
    const CTShapedText& shaped = *typesetter->shapedText();
    CFIndex length = shaped.length();
    if (stringRange.location < 0 || stringRange.length < 0 || stringRange.location > length || stringRange.location + stringRange.length > length)
        return nullptr;
    CFIndex end = stringRange.length ? stringRange.location + stringRange.length : length;
    return shaped.createLine(int32_t(stringRange.location), int32_t(end));
}

CFIndex CTTypesetterSuggestLineBreak(CTTypesetterRef typesetter, CFIndex startIndex, double width)
{
    if (!typesetter || startIndex < 0 || startIndex >= typesetter->shapedText()->length())
        return 0;
    return typesetter->shapedText()->suggestLineBreak(int32_t(startIndex), width, false) - startIndex;
}

CFIndex CTTypesetterSuggestClusterBreak(CTTypesetterRef typesetter, CFIndex startIndex, double width)
{
    if (!typesetter || startIndex < 0 || startIndex >= typesetter->shapedText()->length())
        return 0;
    return typesetter->shapedText()->suggestLineBreak(int32_t(startIndex), width, true) - startIndex;
}
