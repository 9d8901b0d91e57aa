// UIImageView.h: a view that shows an image as its layer's contents.
//
// The image (the highlighted image while highlighted, when there is one)
// becomes the layer's contents at the image's scale, placed by the content
// mode; a resizable image stretches about its cap insets (the layer's
// contents centre), its corners kept. Main thread only.
#pragma once

#include <UIKit/UIView.h>

class UIImage;

class UIImageView : public UIView {
    OBJC_CLASS(UIImageView, UIView)
public:
    UIImageView();
    explicit UIImageView(CGRect frame);
    // The frame is the image's size at the origin.
    explicit UIImageView(UIImage* image, UIImage* highlightedImage = nullptr);
    ~UIImageView() override;

    UIImage* image() const { return m_image.get(); }
    void setImage(UIImage* image);
    UIImage* highlightedImage() const { return m_highlightedImage.get(); }
    void setHighlightedImage(UIImage* image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // The image's size; (0, 0) without one.
    CGSize sizeThatFits(CGSize size) const override;

protected:
    // The image shown now.
    UIImage* shownImage() const;

private:
    void updateContents();

    Ref<UIImage> m_image;
    Ref<UIImage> m_highlightedImage;
    bool m_highlighted { false };
};
