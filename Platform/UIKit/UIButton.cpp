#include <UIKit/UIButton.h>

#include <UIKit/UIFont.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

OBJC_REGISTER_CLASS(UIButton)

// The system buttons' title colours (the 7.x appearance): the tint blue,
// faded while highlighted, grey while disabled.
static Ref<UIColor> systemTint()
{
    return UIColor::colorWithRed(0, 122.0f / 255, 1, 1);
}

UIButton::UIButton()
    : UIButton(CGRectZero)
{
}

UIButton::UIButton(CGRect frame)
    : UIControl(frame)
{
    setValueForState<UIColor>(&StateValues::titleColor, UIColor::whiteColor(), UIControlStateNormal);
}

UIButton::~UIButton() = default;

Ref<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    Ref<UIButton> button = make<UIButton>();
    if (type == UIButtonTypeCustom)
        return button;
    button->m_buttonType = type;
    button->m_values.clear();
    button->setTitleColor(systemTint().get(), UIControlStateNormal);
    button->setTitleColor(systemTint()->colorWithAlphaComponent(0.2f).get(), UIControlStateHighlighted);
    button->setTitleColor(UIColor::colorWithWhite(0.56f, 1).get(), UIControlStateDisabled);
    return button;
}

// MARK: Per-state values

template<class T>
Ref<T> UIButton::valueForState(Ref<T> StateValues::*member, UIControlState state) const
{
    auto found = m_values.find(state);
    if (found != m_values.end() && found->second.*member)
        return found->second.*member;
    found = m_values.find(UIControlStateNormal);
    if (found != m_values.end())
        return found->second.*member;
    return nullptr;
}

template<class T>
void UIButton::setValueForState(Ref<T> StateValues::*member, T* value, UIControlState state)
{
    m_values[state].*member = value;
    updateContent();
}

void UIButton::setTitle(NSString* title, UIControlState state)
{
    Ref<NSString> copied = title ? title->copy() : nullptr;
    setValueForState<NSString>(&StateValues::title, copied.get(), state);
}

Ref<NSString> UIButton::titleForState(UIControlState state) const
{
    return valueForState(&StateValues::title, state);
}

void UIButton::setAttributedTitle(NSAttributedString* title, UIControlState state)
{
    Ref<NSAttributedString> copied = title ? NSAttributedString::create(title) : nullptr;
    setValueForState<NSAttributedString>(&StateValues::attributedTitle, copied.get(), state);
}

Ref<NSAttributedString> UIButton::attributedTitleForState(UIControlState state) const
{
    return valueForState(&StateValues::attributedTitle, state);
}

bool UIButton::hasShownTitle() const
{
    Ref<NSAttributedString> attributed = currentAttributedTitle();
    if (attributed)
        return attributed->length() > 0;
    Ref<NSString> title = currentTitle();
    return title && title->length();
}

void UIButton::setTitleColor(UIColor* color, UIControlState state)
{
    setValueForState(&StateValues::titleColor, color, state);
}

Ref<UIColor> UIButton::titleColorForState(UIControlState state) const
{
    return valueForState(&StateValues::titleColor, state);
}

void UIButton::setTitleShadowColor(UIColor* color, UIControlState state)
{
    setValueForState(&StateValues::titleShadowColor, color, state);
}

Ref<UIColor> UIButton::titleShadowColorForState(UIControlState state) const
{
    return valueForState(&StateValues::titleShadowColor, state);
}

void UIButton::setImage(UIImage* image, UIControlState state)
{
    setValueForState(&StateValues::image, image, state);
}

Ref<UIImage> UIButton::imageForState(UIControlState state) const
{
    return valueForState(&StateValues::image, state);
}

void UIButton::setBackgroundImage(UIImage* image, UIControlState state)
{
    setValueForState(&StateValues::backgroundImage, image, state);
}

Ref<UIImage> UIButton::backgroundImageForState(UIControlState state) const
{
    return valueForState(&StateValues::backgroundImage, state);
}

// MARK: Subviews

UILabel* UIButton::titleLabel() const
{
    if (!m_titleLabel) {
        m_titleLabel = make<UILabel>();
        m_titleLabel->setFont(UIFont::systemFontOfSize(15).get());
        m_titleLabel->setHidden(true);
        const_cast<UIButton*>(this)->addSubview(m_titleLabel.get());
    }
    return m_titleLabel.get();
}

UIImageView* UIButton::imageView() const
{
    if (!m_imageView) {
        m_imageView = make<UIImageView>();
        m_imageView->setHidden(true);
        // Below the title, above the background.
        auto* self = const_cast<UIButton*>(this);
        if (m_titleLabel)
            self->insertSubviewBelow(m_imageView.get(), m_titleLabel.get());
        else
            self->addSubview(m_imageView.get());
    }
    return m_imageView.get();
}

// The image with every pixel's colour moved towards `color` by `amount`,
// its alpha kept.
static Ref<UIImage> adjustedImage(UIImage* image, CGFloat white, CGFloat amount)
{
    CGImageRef source = image->CGImage();
    size_t width = CGImageGetWidth(source);
    size_t height = CGImageGetHeight(source);
    Ref<CGColorSpace> space = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, 0, space.get(), kCGImageAlphaPremultipliedFirst);
    if (!context)
        return Ref<UIImage>(image);
    CGRect all = CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height));
    CGContextDrawImage(context.get(), all, source);
    CGContextSetBlendMode(context.get(), kCGBlendModeSourceAtop);
    Ref<UIColor> tint = UIColor::colorWithWhite(white, amount);
    CGContextSetFillColorWithColor(context.get(), tint->CGColor());
    CGContextFillRect(context.get(), all);
    Ref<CGImage> adjusted = CGBitmapContextCreateImage(context.get());
    return UIImage::imageWithCGImage(adjusted.get(), image->scale(), image->imageOrientation());
}

Ref<UIImage> UIButton::shownImage() const
{
    Ref<UIImage> image = currentImage();
    if (!image)
        return nullptr;
    auto own = m_values.find(state());
    bool hasOwnImage = own != m_values.end() && own->second.image;
    if (hasOwnImage || state() == UIControlStateNormal)
        return image;
    // Only custom buttons adjust: system buttons keep their images.
    if (m_buttonType != UIButtonTypeCustom)
        return image;
    if (isHighlighted() && m_adjustsImageWhenHighlighted)
        return adjustedImage(image.get(), 0, 1.0f / 3);
    if (!isEnabled() && m_adjustsImageWhenDisabled)
        return adjustedImage(image.get(), 1, 0.5f);
    return image;
}

void UIButton::updateContent()
{
    Ref<NSString> title = currentTitle();
    Ref<NSAttributedString> attributedTitle = currentAttributedTitle();
    if (title || attributedTitle || m_titleLabel) {
        UILabel* label = titleLabel();
        label->setTextColor(currentTitleColor().get());
        label->setShadowColor(currentTitleShadowColor().get());
        label->setHighlighted(false);
        if (attributedTitle)
            label->setAttributedText(attributedTitle.get());
        else
            label->setText(title.get());
        label->setHidden(!hasShownTitle());
    }
    Ref<UIImage> image = shownImage();
    if (image || m_imageView) {
        UIImageView* view = imageView();
        view->setImage(image.get());
        view->setHidden(!image);
    }
    Ref<UIImage> background = currentBackgroundImage();
    if (background && !m_backgroundView) {
        m_backgroundView = make<UIImageView>();
        insertSubview(m_backgroundView.get(), 0);
    }
    if (m_backgroundView) {
        m_backgroundView->setImage(background.get());
        m_backgroundView->setHidden(!background);
    }
    setNeedsLayout();
}

void UIButton::stateDidChange()
{
    updateContent();
    // The new content takes its place before the next picture.
    layoutIfNeeded();
}

// MARK: Insets and rectangles

void UIButton::setContentEdgeInsets(UIEdgeInsets insets)
{
    m_contentEdgeInsets = insets;
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets)
{
    m_titleEdgeInsets = insets;
    setNeedsLayout();
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets)
{
    m_imageEdgeInsets = insets;
    setNeedsLayout();
}

void UIButton::setAdjustsImageWhenHighlighted(bool flag)
{
    m_adjustsImageWhenHighlighted = flag;
    updateContent();
}

void UIButton::setAdjustsImageWhenDisabled(bool flag)
{
    m_adjustsImageWhenDisabled = flag;
    updateContent();
}

CGRect UIButton::backgroundRectForBounds(CGRect bounds) const
{
    return bounds;
}

CGRect UIButton::contentRectForBounds(CGRect bounds) const
{
    return UIEdgeInsetsInsetRect(bounds, m_contentEdgeInsets);
}

CGSize UIButton::imageSize() const
{
    Ref<UIImage> image = currentImage();
    return image ? image->size() : CGSizeZero;
}

CGSize UIButton::titleSize(CGFloat width) const
{
    if (!hasShownTitle())
        return CGSizeZero;
    return titleLabel()->sizeThatFits(CGSizeMake(std::max<CGFloat>(width, 1), CGFLOAT_MAX));
}

CGRect UIButton::placeItem(CGRect area, CGSize itemSize, CGFloat before, CGFloat total) const
{
    area = CGRectStandardize(area);
    itemSize.width = std::min(itemSize.width, std::max<CGFloat>(0, area.size.width - before));
    itemSize.height = std::min(itemSize.height, std::max<CGFloat>(0, area.size.height));
    total = std::min(total, area.size.width);
    CGFloat x = area.origin.x;
    switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignmentCenter:
        x += std::floor((area.size.width - total) / 2);
        break;
    case UIControlContentHorizontalAlignmentLeft:
    case UIControlContentHorizontalAlignmentFill:
        break;
    case UIControlContentHorizontalAlignmentRight:
        x += area.size.width - total;
        break;
    }
    CGFloat y = area.origin.y;
    switch (contentVerticalAlignment()) {
    case UIControlContentVerticalAlignmentCenter:
        y += std::floor((area.size.height - itemSize.height) / 2);
        break;
    case UIControlContentVerticalAlignmentTop:
        break;
    case UIControlContentVerticalAlignmentBottom:
        y += area.size.height - itemSize.height;
        break;
    case UIControlContentVerticalAlignmentFill:
        itemSize.height = area.size.height;
        break;
    }
    return CGRectMake(x + before, y, itemSize.width, itemSize.height);
}

CGRect UIButton::imageRectForContentRect(CGRect contentRect) const
{
    CGSize image = imageSize();
    if (image.width <= 0 || image.height <= 0)
        return CGRectMake(CGRectGetMidX(contentRect), CGRectGetMidY(contentRect), 0, 0);
    CGRect area = UIEdgeInsetsInsetRect(contentRect, m_imageEdgeInsets);
    CGSize title = titleSize(area.size.width - image.width);
    return placeItem(area, image, 0, image.width + title.width);
}

CGRect UIButton::titleRectForContentRect(CGRect contentRect) const
{
    CGRect area = UIEdgeInsetsInsetRect(contentRect, m_titleEdgeInsets);
    CGSize image = imageSize();
    image.width = std::min(image.width, std::max<CGFloat>(0, area.size.width));
    CGSize title = titleSize(area.size.width - image.width);
    if (title.width <= 0 || title.height <= 0)
        return CGRectMake(CGRectGetMidX(contentRect), CGRectGetMidY(contentRect), 0, 0);
    if (contentHorizontalAlignment() == UIControlContentHorizontalAlignmentFill)
        title.width = std::max<CGFloat>(0, area.size.width - image.width);
    return placeItem(area, title, image.width, image.width + title.width);
}

CGSize UIButton::sizeThatFits(CGSize size) const
{
    CGSize image = imageSize();
    CGSize title = titleSize(CGFLOAT_MAX);
    if (image.width <= 0 && title.width <= 0)
        return bounds().size;
    CGFloat width = image.width + title.width + m_contentEdgeInsets.left + m_contentEdgeInsets.right;
    CGFloat height = std::max(image.height, title.height) + m_contentEdgeInsets.top + m_contentEdgeInsets.bottom;
    return CGSizeMake(width, height);
}

void UIButton::layoutSubviews()
{
    CGRect bounds = this->bounds();
    if (m_backgroundView)
        m_backgroundView->setFrame(backgroundRectForBounds(bounds));
    CGRect content = contentRectForBounds(bounds);
    if (m_imageView)
        m_imageView->setFrame(imageRectForContentRect(content));
    if (m_titleLabel)
        m_titleLabel->setFrame(titleRectForContentRect(content));
}
