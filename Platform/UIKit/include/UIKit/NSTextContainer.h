// NSTextContainer.h: the region text is laid out in: a size (CGFLOAT_MAX:
// unbounded), room kept free at both ends of each line, and rectangles no
// line crosses. One thread at a time, with its layout manager.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/NSObject.h>
#include <ObjC/Weak.h>

#include <vector>

class NSLayoutManager;

class NSTextContainer : public NSObject {
    OBJC_CLASS(NSTextContainer, NSObject)
public:
    explicit NSTextContainer(CGSize size);
    ~NSTextContainer() override;

    CGSize size() const { return m_size; }
    void setSize(CGSize size);
    // 5 points by default.
    CGFloat lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(CGFloat padding);
    // The exclusion paths as rectangles in the container (the paths the
    // system gives are rectangles); a line takes the widest free span
    // beside them.
    const std::vector<CGRect>& exclusionPaths() const { return m_exclusionPaths; }
    void setExclusionPaths(std::vector<CGRect> rectangles);

    Ref<NSLayoutManager> layoutManager() const;
    void setLayoutManager(NSLayoutManager* layoutManager);

private:
    void invalidate();

    CGSize m_size;
    CGFloat m_lineFragmentPadding { 5 };
    std::vector<CGRect> m_exclusionPaths;
    Weak<NSLayoutManager> m_layoutManager;
};
