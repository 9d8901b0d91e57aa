#include <UIKit/NSLayoutManager.h>

#include "TextLayout.h"

#include <UIKit/NSTextAttributes.h>
#include <UIKit/NSTextContainer.h>
#include <UIKit/NSTextStorage.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIGraphics.h>

#include <CoreText/CTFont.h>
#include <CoreText/CTLine.h>
#include <CoreText/CTRunDelegate.h>
#include <CoreText/CTStringAttributes.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

OBJC_REGISTER_CLASS(NSLayoutManager)

NSLayoutManager::NSLayoutManager() = default;
NSLayoutManager::~NSLayoutManager() = default;

Ref<NSTextStorage> NSLayoutManager::textStorage() const
{
    return m_textStorage.lock();
}

void NSLayoutManager::setTextStorage(NSTextStorage* textStorage)
{
    m_textStorage = Weak<NSTextStorage>(textStorage);
    invalidateLayout();
}

void NSLayoutManager::addTextContainer(NSTextContainer* container)
{
    if (!container)
        return;
    m_textContainers.push_back(Ref<NSTextContainer>(container));
    container->setLayoutManager(this);
    invalidateLayout();
}

void NSLayoutManager::setDelegate(const Id<NSLayoutManagerDelegate>& delegate)
{
    m_delegate = WeakId<NSLayoutManagerDelegate>(delegate);
    invalidateLayout();
}

void NSLayoutManager::invalidateLayout()
{
    m_hasGlyphs = false;
    m_layout.reset();
}

// The text system's font when the text names none.
static Ref<UIFont> defaultFont()
{
    return make<UIFont>(NSSTR("Helvetica"), 12);
}

static Ref<UIFont> fontAt(NSTextStorage* storage, NSUInteger index, NSRange* range)
{
    Ref<NSObject> value = storage->attribute(NSFontAttributeName, index, range);
    if (auto* font = dyn_cast<UIFont>(value.get()))
        return Ref<UIFont>(font);
    if (auto* font = dyn_cast<CTFont>(value.get()))
        return make<UIFont>(font->name(), font->size());
    return defaultFont();
}

static bool isControlCharacter(unichar c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

static bool isHighSurrogate(unichar c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

static bool isLowSurrogate(unichar c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Glyphs per font run; the delegate may hand each run over itself.
void NSLayoutManager::generateGlyphs()
{
    if (m_hasGlyphs)
        return;
    m_hasGlyphs = true;
    Ref<NSTextStorage> storage = textStorage();
    NSUInteger length = storage ? storage->length() : 0;
    m_glyphs.assign(length, 0);
    m_properties.assign(length, static_cast<NSGlyphProperty>(0));
    if (!length)
        return;
    Ref<NSString> string = storage->string();
    std::vector<unichar> characters(length);
    string->getCharacters(characters.data(), NSMakeRange(0, length));
    Id<NSLayoutManagerDelegate> delegate = this->delegate();
    bool asksDelegate = delegate && delegate.object()->respondsToSelector(SELECTOR(layoutManager:shouldGenerateGlyphs:properties:characterIndexes:font:forGlyphRange:));
    NSUInteger index = 0;
    while (index < length) {
        NSRange run { 0, 0 };
        Ref<UIFont> font = fontAt(storage.get(), index, &run);
        NSUInteger end = std::min(length, NSMaxRange(run));
        CTFontGetGlyphsForCharacters(font.get(), reinterpret_cast<const uint16_t*>(characters.data() + index), m_glyphs.data() + index, static_cast<CFIndex>(end - index));
        std::vector<NSUInteger> characterIndexes(end - index);
        for (NSUInteger i = index; i < end; ++i) {
            characterIndexes[i - index] = i;
            if (isControlCharacter(characters[i]))
                m_properties[i] = NSGlyphPropertyControlCharacter;
            else if (i > index && isLowSurrogate(characters[i]) && isHighSurrogate(characters[i - 1]))
                m_properties[i] = NSGlyphPropertyNull;
        }
        if (asksDelegate) {
            std::vector<CGGlyph> glyphs(m_glyphs.begin() + static_cast<long>(index), m_glyphs.begin() + static_cast<long>(end));
            std::vector<NSGlyphProperty> properties(m_properties.begin() + static_cast<long>(index), m_properties.begin() + static_cast<long>(end));
            delegate->layoutManagerShouldGenerateGlyphs(this, glyphs.data(), properties.data(), characterIndexes.data(), font.get(), NSMakeRange(index, end - index));
        }
        index = end;
    }
}

void NSLayoutManager::setGlyphs(const CGGlyph* glyphs, const NSGlyphProperty* properties, const NSUInteger* characterIndexes, UIFont*, NSRange glyphRange)
{
    NSUInteger end = std::min<NSUInteger>(NSMaxRange(glyphRange), m_glyphs.size());
    for (NSUInteger i = glyphRange.location; i < end; ++i) {
        if (glyphs)
            m_glyphs[i] = glyphs[i - glyphRange.location];
        if (properties)
            m_properties[i] = properties[i - glyphRange.location];
    }
}

NSUInteger NSLayoutManager::numberOfGlyphs()
{
    generateGlyphs();
    return m_glyphs.size();
}

CGGlyph NSLayoutManager::CGGlyphAtIndex(NSUInteger glyphIndex)
{
    generateGlyphs();
    return glyphIndex < m_glyphs.size() ? m_glyphs[glyphIndex] : 0;
}

NSGlyphProperty NSLayoutManager::propertyForGlyphAtIndex(NSUInteger glyphIndex)
{
    generateGlyphs();
    return glyphIndex < m_properties.size() ? m_properties[glyphIndex] : static_cast<NSGlyphProperty>(0);
}

static NSControlCharacterAction defaultAction(unichar c)
{
    switch (c) {
    case '\n':
    case '\r':
    case 0x2029:
    case 0x85:
        return NSControlCharacterActionParagraphBreak;
    case 0x2028:
        return NSControlCharacterActionLineBreak;
    case '\t':
        return NSControlCharacterActionHorizontalTab;
    default:
        return NSControlCharacterActionZeroAdvancement;
    }
}

static CGFloat delegatedWidth(void* refCon)
{
    return *static_cast<CGFloat*>(refCon);
}

static void deleteWidth(void* refCon)
{
    delete static_cast<CGFloat*>(refCon);
}

// A glyph that takes `width` and nothing else: a run delegate with no
// height, so the line keeps the text's.
static Ref<CTRunDelegate> widthDelegate(CGFloat width)
{
    CTRunDelegateCallbacks callbacks {};
    callbacks.version = kCTRunDelegateVersion1;
    callbacks.dealloc = deleteWidth;
    callbacks.getWidth = delegatedWidth;
    return CTRunDelegateCreate(&callbacks, new CGFloat(width));
}

const TextLayout* NSLayoutManager::layout()
{
    if (m_layout)
        return m_layout.get();
    Ref<NSTextStorage> storage = textStorage();
    if (!storage || m_textContainers.empty())
        return nullptr;
    generateGlyphs();
    NSTextContainer* container = m_textContainers.front().get();
    Ref<UIFont> font = defaultFont();
    Ref<NSAttributedString> converted = TextLayout::coreTextString(storage.get(), font.get(), false, false);
    Ref<NSMutableAttributedString> coreText = NSMutableAttributedString::create(converted.get());
    Ref<NSString> string = storage->string();
    Id<NSLayoutManagerDelegate> delegate = this->delegate();
    bool asksAction = delegate && delegate.object()->respondsToSelector(SELECTOR(layoutManager:shouldUseAction:forControlCharacterAtIndex:));
    bool asksBox = delegate && delegate.object()->respondsToSelector(SELECTOR(layoutManager:boundingBoxForControlGlyphAtIndex:forTextContainer:proposedLineFragment:glyphPosition:characterIndex:));
    for (NSUInteger i = 0; i < m_properties.size(); ++i) {
        if (!(m_properties[i] & NSGlyphPropertyControlCharacter))
            continue;
        unichar c = string->characterAtIndex(i);
        NSControlCharacterAction action = defaultAction(c);
        if (asksAction)
            action = delegate->layoutManagerShouldUseAction(this, action, i);
        if (action & (NSControlCharacterActionLineBreak | NSControlCharacterActionParagraphBreak | NSControlCharacterActionHorizontalTab | NSControlCharacterActionContainerBreak))
            continue;
        CGFloat width = 0;
        if ((action & NSControlCharacterActionWhitespace) && asksBox) {
            Ref<UIFont> glyphFont = fontAt(storage.get(), i, nullptr);
            CGRect proposed = CGRectMake(0, 0, container->size().width, glyphFont->lineHeight());
            width = delegate->layoutManagerBoundingBoxForControlGlyphAtIndex(this, i, container, proposed, CGPointZero, i).size.width;
        }
        coreText->addAttribute(kCTRunDelegateAttributeName, widthDelegate(width).get(), NSMakeRange(i, 1));
    }
    TextLayout::Options options;
    options.size = container->size();
    options.lineFragmentPadding = container->lineFragmentPadding();
    options.exclusions = container->exclusionPaths();
    m_layout = std::make_unique<TextLayout>(coreText.get(), options);
    return m_layout.get();
}

void NSLayoutManager::ensureLayoutForTextContainer(NSTextContainer*)
{
    layout();
}

void NSLayoutManager::ensureLayoutForBoundingRect(CGRect, NSTextContainer*)
{
    layout();
}

static NSRange clamped(NSRange range, NSUInteger length)
{
    NSUInteger location = std::min(range.location, length);
    return NSMakeRange(location, std::min(range.length, length - location));
}

NSRange NSLayoutManager::glyphRangeForCharacterRange(NSRange characterRange, NSRange* actualCharacterRange)
{
    Ref<NSTextStorage> storage = textStorage();
    NSRange range = clamped(characterRange, storage ? storage->length() : 0);
    if (actualCharacterRange)
        *actualCharacterRange = range;
    return range;
}

NSRange NSLayoutManager::characterRangeForGlyphRange(NSRange glyphRange, NSRange* actualGlyphRange)
{
    Ref<NSTextStorage> storage = textStorage();
    NSRange range = clamped(glyphRange, storage ? storage->length() : 0);
    if (actualGlyphRange)
        *actualGlyphRange = range;
    return range;
}

NSRange NSLayoutManager::glyphRangeForTextContainer(NSTextContainer*)
{
    const TextLayout* placed = layout();
    return placed ? placed->visibleRange() : NSMakeRange(0, 0);
}

NSRange NSLayoutManager::glyphRangeForBoundingRect(CGRect bounds, NSTextContainer*)
{
    const TextLayout* placed = layout();
    if (!placed)
        return NSMakeRange(0, 0);
    bounds = CGRectStandardize(bounds);
    NSUInteger from = NSNotFound, to = 0;
    for (const auto& line : placed->lines()) {
        CGFloat top = line.fragment.origin.y, bottom = CGRectGetMaxY(line.fragment);
        if (bottom < bounds.origin.y || top > CGRectGetMaxY(bounds))
            continue;
        from = std::min(from, line.characterRange.location);
        to = std::max(to, NSMaxRange(line.characterRange));
    }
    return from == NSNotFound ? NSMakeRange(0, 0) : NSMakeRange(from, to - from);
}

CGRect NSLayoutManager::usedRectForTextContainer(NSTextContainer*)
{
    const TextLayout* placed = layout();
    if (!placed || placed->lines().empty())
        return CGRectZero;
    CGRect used = CGRectNull;
    for (const auto& line : placed->lines())
        used = CGRectUnion(used, line.used);
    return used;
}

static bool contains(NSRange range, NSUInteger index)
{
    return index >= range.location && index < NSMaxRange(range);
}

static const TextLayout::Line* lineHolding(const TextLayout* placed, NSUInteger glyphIndex)
{
    if (!placed)
        return nullptr;
    for (const auto& line : placed->lines()) {
        if (contains(line.characterRange, glyphIndex))
            return &line;
    }
    return nullptr;
}

CGRect NSLayoutManager::lineFragmentRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange* effectiveGlyphRange)
{
    const TextLayout::Line* line = lineHolding(layout(), glyphIndex);
    if (effectiveGlyphRange)
        *effectiveGlyphRange = line ? line->characterRange : NSMakeRange(0, 0);
    return line ? line->fragment : CGRectZero;
}

CGRect NSLayoutManager::lineFragmentUsedRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange* effectiveGlyphRange)
{
    const TextLayout::Line* line = lineHolding(layout(), glyphIndex);
    if (effectiveGlyphRange)
        *effectiveGlyphRange = line ? line->characterRange : NSMakeRange(0, 0);
    return line ? line->used : CGRectZero;
}

static bool overlaps(NSRange a, NSRange b)
{
    return std::max(a.location, b.location) < std::min(NSMaxRange(a), NSMaxRange(b));
}

void NSLayoutManager::enumerateLineFragmentsForGlyphRange(NSRange glyphRange, const std::function<void(CGRect, CGRect, NSTextContainer*, NSRange, bool*)>& block)
{
    const TextLayout* placed = layout();
    if (!placed)
        return;
    NSTextContainer* container = m_textContainers.front().get();
    bool stop = false;
    for (const auto& line : placed->lines()) {
        if (!overlaps(line.characterRange, glyphRange))
            continue;
        block(line.fragment, line.used, container, line.characterRange, &stop);
        if (stop)
            return;
    }
}

// A glyph's box in its line: from its caret to the next glyph's, the
// line's height.
static CGRect glyphBox(const TextLayout::Line& line, NSUInteger glyphIndex)
{
    CGFloat secondary = 0;
    CGFloat start = CTLineGetOffsetForStringIndex(line.line.get(), static_cast<CFIndex>(glyphIndex), &secondary);
    CGFloat end = CTLineGetOffsetForStringIndex(line.line.get(), static_cast<CFIndex>(glyphIndex + 1), nullptr);
    CGFloat left = std::min(start, end), right = std::max(start, end);
    return CGRectMake(line.origin.x + left, line.used.origin.y, right - left, line.used.size.height);
}

CGRect NSLayoutManager::boundingRectForGlyphRange(NSRange glyphRange, NSTextContainer*)
{
    const TextLayout* placed = layout();
    if (!placed)
        return CGRectZero;
    CGRect bounds = CGRectNull;
    for (const auto& line : placed->lines()) {
        NSUInteger from = std::max(glyphRange.location, line.characterRange.location);
        NSUInteger to = std::min(NSMaxRange(glyphRange), NSMaxRange(line.characterRange));
        for (NSUInteger i = from; i < to; ++i)
            bounds = CGRectUnion(bounds, glyphBox(line, i));
    }
    return CGRectIsNull(bounds) ? CGRectZero : bounds;
}

NSUInteger NSLayoutManager::glyphIndexForPoint(CGPoint point, NSTextContainer*)
{
    const TextLayout* placed = layout();
    if (!placed || placed->lines().empty())
        return 0;
    const TextLayout::Line* nearest = &placed->lines().front();
    CGFloat best = CGFLOAT_MAX;
    for (const auto& line : placed->lines()) {
        CGFloat top = line.fragment.origin.y, bottom = CGRectGetMaxY(line.fragment);
        CGFloat distance = point.y < top ? top - point.y : point.y > bottom ? point.y - bottom : 0;
        if (distance < best) {
            best = distance;
            nearest = &line;
        }
    }
    NSUInteger chosen = nearest->characterRange.location;
    best = CGFLOAT_MAX;
    for (NSUInteger i = nearest->characterRange.location; i < NSMaxRange(nearest->characterRange); ++i) {
        CGRect box = glyphBox(*nearest, i);
        CGFloat distance = point.x < box.origin.x ? box.origin.x - point.x : point.x > CGRectGetMaxX(box) ? point.x - CGRectGetMaxX(box) : 0;
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return chosen;
}

CGRect NSLayoutManager::extraLineFragmentRect()
{
    Ref<NSTextStorage> storage = textStorage();
    const TextLayout* placed = layout();
    if (!storage || !placed)
        return CGRectZero;
    NSUInteger length = storage->length();
    Ref<NSString> string = storage->string();
    unichar last = length ? string->characterAtIndex(length - 1) : 0;
    bool endsWithBreak = last == '\n' || last == '\r' || last == 0x2029 || last == 0x2028 || last == 0x85;
    if ((length && !endsWithBreak) || NSMaxRange(placed->visibleRange()) < length)
        return CGRectZero;
    Ref<UIFont> font = length ? fontAt(storage.get(), length - 1, nullptr) : defaultFont();
    CGFloat top = placed->lines().empty() ? 0 : CGRectGetMaxY(placed->lines().back().fragment);
    return CGRectMake(0, top, m_textContainers.front()->size().width, font->lineHeight());
}

void NSLayoutManager::drawBackgroundForGlyphRange(NSRange glyphRange, CGPoint origin)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (const TextLayout* placed = layout(); placed && context)
        placed->drawBackgrounds(context, origin, glyphRange);
}

void NSLayoutManager::drawGlyphsForGlyphRange(NSRange glyphRange, CGPoint origin)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (const TextLayout* placed = layout(); placed && context)
        placed->drawGlyphs(context, origin, glyphRange);
}
