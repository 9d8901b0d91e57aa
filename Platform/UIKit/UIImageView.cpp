#include <UIKit/UIImageView.h>

#include <UIKit/UIImage.h>

OBJC_REGISTER_CLASS(UIImageView)

UIImageView::UIImageView()
    : UIImageView(CGRectZero)
{
}

UIImageView::UIImageView(CGRect frame)
    : UIView(frame)
{
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(UIImage* image, UIImage* highlightedImage)
    : UIImageView(CGRectZero)
{
    m_image = image;
    m_highlightedImage = highlightedImage;
    if (image)
        setFrame(CGRectMake(0, 0, image->size().width, image->size().height));
    updateContents();
}

UIImageView::~UIImageView() = default;

void UIImageView::setImage(UIImage* image)
{
    if (image == m_image.get())
        return;
    m_image = image;
    updateContents();
}

void UIImageView::setHighlightedImage(UIImage* image)
{
    m_highlightedImage = image;
    updateContents();
}

void UIImageView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    updateContents();
}

UIImage* UIImageView::shownImage() const
{
    if (m_highlighted && m_highlightedImage)
        return m_highlightedImage.get();
    return m_image.get();
}

CGSize UIImageView::sizeThatFits(CGSize) const
{
    UIImage* image = shownImage();
    return image ? image->size() : CGSizeZero;
}

// The cap insets in the unit square of the image, from its top-left corner.
static CGRect contentsCenter(UIImage* image)
{
    CGSize size = image->size();
    UIEdgeInsets caps = image->capInsets();
    if (size.width <= 0 || size.height <= 0 || UIEdgeInsetsEqualToEdgeInsets(caps, UIEdgeInsetsZero))
        return CGRectMake(0, 0, 1, 1);
    CGFloat middleWidth = std::max<CGFloat>(0, size.width - caps.left - caps.right);
    CGFloat middleHeight = std::max<CGFloat>(0, size.height - caps.top - caps.bottom);
    return CGRectMake(caps.left / size.width, caps.top / size.height, middleWidth / size.width, middleHeight / size.height);
}

void UIImageView::updateContents()
{
    UIImage* image = shownImage();
    if (!image) {
        layer()->setContents(nullptr);
        return;
    }
    // A scale change on a layer with contents would ask it to display
    // (and so replace them): the contents go first.
    if (layer()->contentsScale() != image->scale()) {
        layer()->setContents(nullptr);
        layer()->setContentsScale(image->scale());
    }
    layer()->setContents(image->CGImage());
    layer()->setContentsCenter(contentsCenter(image));
}
