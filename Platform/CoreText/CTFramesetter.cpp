#include <CoreText/CTFramesetter.h>

#include "CTShapedText.h"

#include <CoreText/CTFrame.h>
#include <CoreText/CTTypesetter.h>

#include <algorithm>

OBJC_REGISTER_CLASS(CTFramesetter)

CTFramesetter::CTFramesetter(Ref<CTTypesetter> typesetter)
    : m_typesetter(std::move(typesetter))
{
}

CTFramesetter::~CTFramesetter() = default;

Ref<CTFramesetter> CTFramesetterCreateWithAttributedString(const NSAttributedString* string)
{
    if (!string)
        return nullptr;
    return make<CTFramesetter>(CTTypesetterCreateWithAttributedString(string));
}

CTTypesetter* CTFramesetterGetTypesetter(CTFramesetterRef framesetter)
{
    return framesetter ? framesetter->typesetter() : nullptr;
}

// The range clamped to the text; length 0 means to the end.
static std::pair<int32_t, int32_t> clampedRange(const CTShapedText& shaped, CFRange range)
{
    int32_t length = shaped.length();
    int32_t start = std::clamp<int32_t>(int32_t(range.location), 0, length);
    int32_t end = range.length > 0 ? std::clamp<int32_t>(int32_t(range.location + range.length), start, length) : length;
    return { start, end };
}

Ref<CTFrame> CTFramesetterCreateFrame(CTFramesetterRef framesetter, CFRange stringRange, CGPathRef path, NSDictionary*)
{
    if (!framesetter || !path)
        return nullptr;
    const CTShapedText& shaped = *framesetter->typesetter()->shapedText();
    auto [start, end] = clampedRange(shaped, stringRange);
    return shaped.createFrame(start, end, path);
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter, CFRange stringRange, NSDictionary*, CGSize constraints, CFRange* fitRange)
{
    if (fitRange)
        *fitRange = CFRangeMake(stringRange.location, 0);
    if (!framesetter)
        return CGSizeZero;
    const CTShapedText& shaped = *framesetter->typesetter()->shapedText();
    auto [start, end] = clampedRange(shaped, stringRange);
    CGSize bounded = CGSizeMake(std::max<CGFloat>(constraints.width, 0), std::max<CGFloat>(constraints.height, 0));
    int32_t fitEnd = start;
    CGSize size = shaped.suggestFrameSize(start, end, bounded, &fitEnd);
    if (fitRange)
        *fitRange = CFRangeMake(start, fitEnd - start);
    return size;
}
