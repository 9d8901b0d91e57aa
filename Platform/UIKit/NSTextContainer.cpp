#include <UIKit/NSTextContainer.h>

#include <UIKit/NSLayoutManager.h>
#include <UIKit/NSTextStorage.h>

OBJC_REGISTER_CLASS(NSTextContainer)

NSTextContainer::NSTextContainer(CGSize size)
    : m_size(size)
{
}

NSTextContainer::~NSTextContainer() = default;

void NSTextContainer::invalidate()
{
    if (Ref<NSLayoutManager> layoutManager = m_layoutManager.lock())
        layoutManager->invalidateLayout();
}

void NSTextContainer::setSize(CGSize size)
{
    m_size = size;
    invalidate();
}

void NSTextContainer::setLineFragmentPadding(CGFloat padding)
{
    m_lineFragmentPadding = padding;
    invalidate();
}

void NSTextContainer::setExclusionPaths(std::vector<CGRect> rectangles)
{
    m_exclusionPaths = std::move(rectangles);
    invalidate();
}

Ref<NSLayoutManager> NSTextContainer::layoutManager() const
{
    return m_layoutManager.lock();
}

void NSTextContainer::setLayoutManager(NSLayoutManager* layoutManager)
{
    m_layoutManager = Weak<NSLayoutManager>(layoutManager);
}
