#include <Foundation/NSCFType.h>

OBJC_REGISTER_CLASS(NSCFType)

NSCFType::NSCFType(Ref<CFType> object, const void* typeTag)
    : m_object(std::move(object))
    , m_typeTag(typeTag)
{
}

bool NSCFType::isEqual(const NSObject* other) const
{
    const auto* carrier = dyn_cast<NSCFType>(other);
    return carrier && carrier->m_object.get() == m_object.get();
}

NSUInteger NSCFType::hash() const
{
    return static_cast<NSUInteger>(reinterpret_cast<uintptr_t>(m_object.get()) >> 4);
}
