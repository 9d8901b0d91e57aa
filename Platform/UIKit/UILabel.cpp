#include <UIKit/UILabel.h>

#include "TextLayout.h"

#include <UIKit/NSMutableParagraphStyle.h>
#include <UIKit/NSShadow.h>
#include <UIKit/NSTextAttributes.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIGraphics.h>
#include <UIKit/UIScreen.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSString.h>

#include <cmath>

OBJC_REGISTER_CLASS(UILabel)

UILabel::UILabel()
    : UILabel(CGRectZero)
{
}

UILabel::UILabel(CGRect frame)
    : UIView(frame)
    , m_font(UIFont::systemFontOfSize(UIFont::labelFontSize()))
    , m_textColor(UIColor::blackColor())
{
    setUserInteractionEnabled(false);
    setContentMode(UIViewContentModeRedraw);
    // Text draws at the screen's pixels.
    layer()->setContentsScale(UIScreen::mainScreen()->scale());
}

UILabel::~UILabel() = default;

void UILabel::textDidChange()
{
    setNeedsDisplay();
}

void UILabel::setText(NSString* text)
{
    m_text = text ? text->copy() : nullptr;
    m_attributedText = nullptr;
    textDidChange();
}

void UILabel::setAttributedText(NSAttributedString* text)
{
    m_attributedText = text ? NSAttributedString::create(text) : nullptr;
    m_text = text ? text->string() : nullptr;
    textDidChange();
}

Ref<NSAttributedString> UILabel::attributedText() const
{
    return coreTextString();
}

void UILabel::setFont(UIFont* font)
{
    m_font = font ? Ref<UIFont>(font) : UIFont::systemFontOfSize(UIFont::labelFontSize());
    textDidChange();
}

void UILabel::setTextColor(UIColor* color)
{
    m_textColor = color ? color : UIColor::blackColor();
    textDidChange();
}

void UILabel::setHighlightedTextColor(UIColor* color)
{
    m_highlightedTextColor = color;
    textDidChange();
}

void UILabel::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    textDidChange();
}

void UILabel::setTextAlignment(NSTextAlignment alignment)
{
    m_textAlignment = alignment;
    textDidChange();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode)
{
    m_lineBreakMode = mode;
    textDidChange();
}

void UILabel::setNumberOfLines(NSInteger lines)
{
    m_numberOfLines = lines < 0 ? 0 : lines;
    textDidChange();
}

void UILabel::setShadowColor(UIColor* color)
{
    m_shadowColor = color;
    textDidChange();
}

void UILabel::setShadowOffset(CGSize offset)
{
    m_shadowOffset = offset;
    textDidChange();
}

// The label's own attributes under those of the attributed text.
Ref<NSAttributedString> UILabel::coreTextString() const
{
    if (!m_text)
        return nullptr;
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    attributes->setObject(m_font.get(), NSFontAttributeName);
    UIColor* color = m_highlighted && m_highlightedTextColor ? m_highlightedTextColor.get() : m_textColor.get();
    attributes->setObject(color, NSForegroundColorAttributeName);
    Ref<NSMutableParagraphStyle> style = make<NSMutableParagraphStyle>();
    style->setAlignment(m_textAlignment);
    style->setLineBreakMode(m_lineBreakMode);
    attributes->setObject(style.get(), NSParagraphStyleAttributeName);
    if (m_shadowColor) {
        Ref<NSShadow> shadow = make<NSShadow>();
        shadow->setShadowColor(m_shadowColor.get());
        shadow->setShadowOffset(m_shadowOffset);
        attributes->setObject(shadow.get(), NSShadowAttributeName);
    }
    Ref<NSMutableAttributedString> string = NSMutableAttributedString::create(m_text.get(), attributes.get());
    if (!m_attributedText)
        return string;
    NSUInteger length = m_attributedText->length();
    for (NSUInteger index = 0; index < length;) {
        NSRange range { 0, 0 };
        Ref<NSDictionary> own = m_attributedText->attributesAtIndex(index, &range);
        string->addAttributes(own.get(), range);
        index = NSMaxRange(range);
    }
    return string;
}

TextLayout UILabel::layOut(CGSize size, NSInteger numberOfLines) const
{
    Ref<NSAttributedString> string = coreTextString();
    if (!string)
        string = NSAttributedString::create(NSString::string().get());
    TextLayout::Options options;
    options.size = size;
    if (numberOfLines == 1) {
        options.breaking = TextLayout::Breaking::SingleLine;
    } else {
        options.breaking = TextLayout::Breaking::WrapAndTruncateLastLine;
        options.maximumNumberOfLines = numberOfLines;
    }
    bool wraps = options.breaking == TextLayout::Breaking::WrapAndTruncateLastLine;
    Ref<NSAttributedString> coreText = TextLayout::coreTextString(string.get(), nullptr, false, wraps);
    return TextLayout(coreText.get(), options);
}

CGRect UILabel::textRectForBounds(CGRect bounds, NSInteger numberOfLines) const
{
    bounds = CGRectStandardize(bounds);
    if (!m_text || !m_text->length())
        return CGRectMake(bounds.origin.x, bounds.origin.y, 0, 0);
    CGSize measured = layOut(bounds.size, numberOfLines).measuredSize();
    CGFloat width = std::min(std::ceil(measured.width), bounds.size.width);
    CGFloat height = std::min(std::ceil(measured.height), bounds.size.height);
    return CGRectMake(bounds.origin.x, bounds.origin.y, width, height);
}

CGSize UILabel::sizeThatFits(CGSize size) const
{
    CGFloat width = size.width > 0 ? size.width : CGFLOAT_MAX;
    return textRectForBounds(CGRectMake(0, 0, width, CGFLOAT_MAX), m_numberOfLines).size;
}

void UILabel::drawTextInRect(CGRect rect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context || !m_text || !m_text->length())
        return;
    rect = CGRectStandardize(rect);
    TextLayout layout = layOut(rect.size, m_numberOfLines);
    CGFloat height = std::min(std::ceil(layout.measuredSize().height), rect.size.height);
    // The text's rectangle sits in the middle of the height, on a whole point.
    CGFloat top = rect.origin.y + std::floor((rect.size.height - height) / 2);
    CGContextSaveGState(context);
    CGContextClipToRect(context, rect);
    layout.draw(context, CGPointMake(rect.origin.x, top));
    CGContextRestoreGState(context);
}

void UILabel::drawRect(CGRect rect)
{
    drawTextInRect(bounds());
}
