#include <CoreGraphics/CGDataProvider.h>

#include "CGInternal.h"

CGDataProviderImpl::~CGDataProviderImpl()
{
    if (m_release)
        m_release(m_info, m_data, m_size);
}

Ref<CGDataProvider> CGDataProviderCreateWithData(void* info, const void* data, size_t size, CGDataProviderReleaseDataCallback releaseData)
{
    return adopt<CGDataProvider>(new CGDataProviderImpl(info, data, size, releaseData));
}

const void* CGDataProviderGetBytePointer(CGDataProviderRef provider)
{
    return provider ? toImpl(provider)->data() : nullptr;
}

size_t CGDataProviderGetSize(CGDataProviderRef provider)
{
    return provider ? toImpl(provider)->size() : 0;
}
