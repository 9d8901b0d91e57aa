#include <UIKit/UIScrollView.h>

#include <Foundation/NSKeyValueCoding.h>

OBJC_REGISTER_CLASS(UIScrollView)

void UIScrollView::setContentOffset(CGPoint offset)
{
    CGRect bounds = this->bounds();
    if (CGPointEqualToPoint(bounds.origin, offset))
        return;
    Ref<UIScrollView> protectedThis(this);
    bool observed = objc_detail::notifyWillChange(this, "contentOffset");
    bounds.origin = offset;
    setBounds(bounds);
    if (observed)
        objc_detail::notifyDidChange(this, "contentOffset");
    if (Id<UIScrollViewDelegate> delegate = this->delegate()) {
        if (delegate.object()->respondsToSelector(SELECTOR(scrollViewDidScroll:)))
            delegate->scrollViewDidScroll(this);
    }
}

void UIScrollView::setContentSize(CGSize size)
{
    if (CGSizeEqualToSize(size, m_contentSize))
        return;
    bool observed = objc_detail::notifyWillChange(this, "contentSize");
    m_contentSize = size;
    if (observed)
        objc_detail::notifyDidChange(this, "contentSize");
    setNeedsLayout();
}

void UIScrollView::setContentInset(UIEdgeInsets inset)
{
    if (UIEdgeInsetsEqualToEdgeInsets(inset, m_contentInset))
        return;
    bool observed = objc_detail::notifyWillChange(this, "contentInset");
    m_contentInset = inset;
    if (observed)
        objc_detail::notifyDidChange(this, "contentInset");
    setNeedsLayout();
}
