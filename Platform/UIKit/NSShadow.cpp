#include <UIKit/NSShadow.h>

#include <UIKit/UIColor.h>

#include <Foundation/NSString.h>

#include <functional>

OBJC_REGISTER_CLASS(NSShadow)

NSShadow::NSShadow() = default;
NSShadow::~NSShadow() = default;

void NSShadow::setShadowBlurRadius(CGFloat radius)
{
    m_shadowBlurRadius = radius > 0 ? radius : 0;
}

void NSShadow::setShadowColor(UIColor* color)
{
    m_shadowColor = color;
}

bool NSShadow::isEqual(const NSObject* other) const
{
    const auto* shadow = dyn_cast<NSShadow>(other);
    if (!shadow)
        return false;
    bool sameColor = m_shadowColor ? m_shadowColor->isEqual(shadow->m_shadowColor.get()) : !shadow->m_shadowColor;
    return CGSizeEqualToSize(m_shadowOffset, shadow->m_shadowOffset) && m_shadowBlurRadius == shadow->m_shadowBlurRadius && sameColor;
}

NSUInteger NSShadow::hash() const
{
    return static_cast<NSUInteger>(std::hash<CGFloat>()(m_shadowOffset.width * 31 + m_shadowOffset.height * 7 + m_shadowBlurRadius));
}

Ref<NSObject> NSShadow::copyWithZone() const
{
    Ref<NSShadow> copy = make<NSShadow>();
    copy->m_shadowOffset = m_shadowOffset;
    copy->m_shadowBlurRadius = m_shadowBlurRadius;
    copy->m_shadowColor = m_shadowColor;
    return copy;
}

Ref<NSString> NSShadow::description() const
{
    return NSString::stringWithFormat("NSShadow {%g, %g} blur = %g color = {%@}", static_cast<double>(m_shadowOffset.width), static_cast<double>(m_shadowOffset.height),
        static_cast<double>(m_shadowBlurRadius), m_shadowColor.get());
}
