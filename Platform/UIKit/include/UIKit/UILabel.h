// UILabel.h: a view that draws a text, on as many lines as it is allowed,
// cut by its line break mode.
//
// The text is laid out by the string drawing's rules (docs/UI.md, "Labels"):
// one line cut at the width by the mode when numberOfLines is 1; otherwise
// wrapped, at most numberOfLines lines (0: as many as the height holds),
// the last line placed cut by a truncating mode when text is left over.
// The text's rectangle is centred vertically in the bounds. Main thread
// only.
#pragma once

#include <UIKit/NSParagraphStyle.h>
#include <UIKit/UIView.h>

class NSAttributedString;
class TextLayout;
class UIFont;

class UILabel : public UIView {
    OBJC_CLASS(UILabel, UIView)
public:
    UILabel();
    explicit UILabel(CGRect frame);
    ~UILabel() override;

    // Setting the text drops the attributed text, and the reverse.
    NSString* text() const { return m_text.get(); }
    void setText(NSString* text);
    // The text in the label's attributes, under those of the attributed
    // text set; nil without text.
    Ref<NSAttributedString> attributedText() const;
    void setAttributedText(NSAttributedString* text);
    // The system font of 17 points by default; nil restores it.
    UIFont* font() const { return m_font.get(); }
    void setFont(UIFont* font);
    // Black by default; nil restores it.
    UIColor* textColor() const { return m_textColor.get(); }
    void setTextColor(UIColor* color);
    // Used instead of the text colour while highlighted (when set).
    UIColor* highlightedTextColor() const { return m_highlightedTextColor.get(); }
    void setHighlightedTextColor(UIColor* color);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    NSTextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    // NSLineBreakByTruncatingTail by default.
    NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(NSLineBreakMode mode);
    // 1 by default; 0 means no limit.
    NSInteger numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(NSInteger lines);
    // No shadow without a colour; the offset is (0, -1) by default.
    UIColor* shadowColor() const { return m_shadowColor.get(); }
    void setShadowColor(UIColor* color);
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize offset);

    // The rectangle the text takes in `bounds` with at most `numberOfLines`
    // lines (0: no limit), from the bounds' origin, in whole points.
    virtual CGRect textRectForBounds(CGRect bounds, NSInteger numberOfLines) const;
    // Draws the text in the rectangle, centred vertically.
    virtual void drawTextInRect(CGRect rect);

    // The text's size within the width (0: unbounded), unbounded in height.
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;

private:
    // The text in the label's attributes, as Core Text must see it; nil
    // without text.
    Ref<NSAttributedString> coreTextString() const;
    TextLayout layOut(CGSize size, NSInteger numberOfLines) const;
    void textDidChange();

    Ref<NSString> m_text;
    Ref<NSAttributedString> m_attributedText;
    Ref<UIFont> m_font;
    Ref<UIColor> m_textColor;
    Ref<UIColor> m_highlightedTextColor;
    Ref<UIColor> m_shadowColor;
    CGSize m_shadowOffset { 0, -1 };
    NSTextAlignment m_textAlignment { NSTextAlignmentLeft };
    NSLineBreakMode m_lineBreakMode { NSLineBreakByTruncatingTail };
    NSInteger m_numberOfLines { 1 };
    bool m_highlighted { false };
};
