#include <CoreText/CTRunDelegate.h>

OBJC_REGISTER_CLASS(CTRunDelegate)

CTRunDelegate::CTRunDelegate(const CTRunDelegateCallbacks& callbacks, void* refCon)
    : m_callbacks(callbacks)
    , m_refCon(refCon)
{
}

CTRunDelegate::~CTRunDelegate()
{
    if (m_callbacks.dealloc)
        m_callbacks.dealloc(m_refCon);
}

CGFloat CTRunDelegate::ascent() const
{
    return m_callbacks.getAscent ? m_callbacks.getAscent(m_refCon) : 0;
}

CGFloat CTRunDelegate::descent() const
{
    return m_callbacks.getDescent ? m_callbacks.getDescent(m_refCon) : 0;
}

CGFloat CTRunDelegate::width() const
{
    return m_callbacks.getWidth ? m_callbacks.getWidth(m_refCon) : 0;
}

Ref<CTRunDelegate> CTRunDelegateCreate(const CTRunDelegateCallbacks* callbacks, void* refCon)
{
    if (!callbacks || callbacks->version != kCTRunDelegateVersion1)
        return nullptr;
    return make<CTRunDelegate>(*callbacks, refCon);
}

void* CTRunDelegateGetRefCon(CTRunDelegateRef runDelegate)
{
    return runDelegate ? runDelegate->refCon() : nullptr;
}
