// UIButton.h: a control with a title, an image and a background image for
// each state.
//
// A value set for a state is used in that state; a state without one uses
// the normal state's (docs/UI.md, "Buttons"). The title shows in
// titleLabel, the image in imageView, the background image in a view
// behind both filling backgroundRectForBounds:. Layout places the image
// left of the title, the pair aligned in the content rectangle (the bounds
// less contentEdgeInsets) by the control's alignments, each within its own
// edge insets. Main thread only.
#pragma once

#include <UIKit/UIControl.h>

#include <Foundation/NSAttributedString.h>

#include <map>

class UIImage;
class UIImageView;
class UILabel;

enum UIButtonType : NSInteger {
    UIButtonTypeCustom = 0,
    UIButtonTypeSystem,
    UIButtonTypeDetailDisclosure,
    UIButtonTypeInfoLight,
    UIButtonTypeInfoDark,
    UIButtonTypeContactAdd,
    UIButtonTypeRoundedRect = UIButtonTypeSystem,
};

class UIButton : public UIControl {
    OBJC_CLASS(UIButton, UIControl)
public:
    // A custom button.
    UIButton();
    explicit UIButton(CGRect frame);
    ~UIButton() override;

    // buttonWithType:: custom or system; the disclosure, info and add types
    // are system buttons without their glyphs (docs/UI.md).
    static Ref<UIButton> buttonWithType(UIButtonType type);
    UIButtonType buttonType() const { return m_buttonType; }

    // MARK: Per-state values (nil clears the state's value)

    void setTitle(NSString* title, UIControlState state);
    Ref<NSString> titleForState(UIControlState state) const;
    // An attributed title shows instead of the plain one of its state (and
    // of the states that fall back to it); its own attributes win over the
    // title colour and shadow colour.
    void setAttributedTitle(NSAttributedString* title, UIControlState state);
    Ref<NSAttributedString> attributedTitleForState(UIControlState state) const;
    void setTitleColor(UIColor* color, UIControlState state);
    Ref<UIColor> titleColorForState(UIControlState state) const;
    void setTitleShadowColor(UIColor* color, UIControlState state);
    Ref<UIColor> titleShadowColorForState(UIControlState state) const;
    void setImage(UIImage* image, UIControlState state);
    Ref<UIImage> imageForState(UIControlState state) const;
    void setBackgroundImage(UIImage* image, UIControlState state);
    Ref<UIImage> backgroundImageForState(UIControlState state) const;

    // The values of the current state.
    Ref<NSString> currentTitle() const { return titleForState(state()); }
    Ref<NSAttributedString> currentAttributedTitle() const { return attributedTitleForState(state()); }
    Ref<UIColor> currentTitleColor() const { return titleColorForState(state()); }
    Ref<UIColor> currentTitleShadowColor() const { return titleShadowColorForState(state()); }
    Ref<UIImage> currentImage() const { return imageForState(state()); }
    Ref<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Made on first use; hidden while the current state has no title
    // (image).
    UILabel* titleLabel() const;
    UIImageView* imageView() const;

    // MARK: Insets and rectangles

    UIEdgeInsets contentEdgeInsets() const { return m_contentEdgeInsets; }
    void setContentEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets titleEdgeInsets() const { return m_titleEdgeInsets; }
    void setTitleEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets imageEdgeInsets() const { return m_imageEdgeInsets; }
    void setImageEdgeInsets(UIEdgeInsets insets);

    // The whole bounds.
    virtual CGRect backgroundRectForBounds(CGRect bounds) const;
    // The bounds less contentEdgeInsets.
    virtual CGRect contentRectForBounds(CGRect bounds) const;
    virtual CGRect titleRectForContentRect(CGRect contentRect) const;
    virtual CGRect imageRectForContentRect(CGRect contentRect) const;

    // The image, the title and contentEdgeInsets; for a button without
    // either, the current size.
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;

    // The image (without an image of its own for the state) darkens while
    // highlighted and lightens while disabled; YES.
    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool flag);
    bool adjustsImageWhenDisabled() const { return m_adjustsImageWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool flag);

protected:
    void stateDidChange() override;

private:
    struct StateValues {
        Ref<NSString> title;
        Ref<NSAttributedString> attributedTitle;
        Ref<UIColor> titleColor;
        Ref<UIColor> titleShadowColor;
        Ref<UIImage> image;
        Ref<UIImage> backgroundImage;
    };
    template<class T>
    Ref<T> valueForState(Ref<T> StateValues::*member, UIControlState state) const;
    template<class T>
    void setValueForState(Ref<T> StateValues::*member, T* value, UIControlState state);
    // Whether the current state shows a title, plain or attributed.
    bool hasShownTitle() const;
    // The image shown: the state's, or the normal one adjusted.
    Ref<UIImage> shownImage() const;
    CGSize titleSize(CGFloat width) const;
    CGSize imageSize() const;
    // The origin of an item of `itemSize` in `area`, where the image and
    // the title sit side by side (`before` of them before it).
    CGRect placeItem(CGRect area, CGSize itemSize, CGFloat before, CGFloat total) const;
    void updateContent();

    UIButtonType m_buttonType { UIButtonTypeCustom };
    std::map<UIControlState, StateValues> m_values;
    mutable Ref<UILabel> m_titleLabel;
    mutable Ref<UIImageView> m_imageView;
    Ref<UIImageView> m_backgroundView;
    UIEdgeInsets m_contentEdgeInsets {};
    UIEdgeInsets m_titleEdgeInsets {};
    UIEdgeInsets m_imageEdgeInsets {};
    bool m_adjustsImageWhenHighlighted { true };
    bool m_adjustsImageWhenDisabled { true };
};
