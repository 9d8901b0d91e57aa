#include <CoreGraphics/CGColor.h>

#include "CGInternal.h"

#include <algorithm>

static CGFloat clampUnit(CGFloat value)
{
    return std::clamp<CGFloat>(value, 0, 1);
}

CGColorImpl::CGColorImpl(Ref<CGColorSpace> space, const CGFloat* components)
    : m_space(std::move(space))
{
    size_t count = toImpl(m_space.get())->componentCount() + 1;
    for (size_t i = 0; i < count; ++i)
        m_components.push_back(clampUnit(components[i]));
}

CGColorRGBA CGColorImpl::rgba() const
{
    if (m_components.size() == 2)
        return { m_components[0], m_components[0], m_components[0], m_components[1] };
    return { m_components[0], m_components[1], m_components[2], m_components[3] };
}

Ref<CGColor> CGColorCreate(CGColorSpaceRef space, const CGFloat* components)
{
    if (!space || !components)
        return nullptr;
    return adopt<CGColor>(new CGColorImpl(Ref<CGColorSpace>(space), components));
}

Ref<CGColor> CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha)
{
    if (!color)
        return nullptr;
    std::vector<CGFloat> components = toImpl(color)->components();
    components.back() = alpha;
    return CGColorCreate(toImpl(color)->space(), components.data());
}

bool CGColorEqualToColor(CGColorRef color1, CGColorRef color2)
{
    if (color1 == color2)
        return true;
    if (!color1 || !color2)
        return false;
    return toImpl(color1)->space() == toImpl(color2)->space() && toImpl(color1)->components() == toImpl(color2)->components();
}

size_t CGColorGetNumberOfComponents(CGColorRef color)
{
    return color ? toImpl(color)->components().size() : 0;
}

const CGFloat* CGColorGetComponents(CGColorRef color)
{
    return color ? toImpl(color)->components().data() : nullptr;
}

CGFloat CGColorGetAlpha(CGColorRef color)
{
    return color ? toImpl(color)->components().back() : 0;
}

CGColorSpaceRef CGColorGetColorSpace(CGColorRef color)
{
    return color ? toImpl(color)->space() : nullptr;
}

CGColorRGBA CGColorGetRGBA(CGColorRef color)
{
    return color ? toImpl(color)->rgba() : CGColorRGBA {};
}
