#include <ImageIO/CGImageSource.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include <cstring>

NSString* const kCGImageSourceShouldCache = NSString::constantString("kCGImageSourceShouldCache");
NSString* const kUTTypePNG = NSString::constantString("public.png");

namespace {

class CGImageSourceImpl final : public CGImageSource {
public:
    explicit CGImageSourceImpl(Ref<NSData> data) : m_data(std::move(data))
    {
        static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        m_isPNG = m_data->length() >= sizeof signature && !std::memcmp(m_data->bytes(), signature, sizeof signature);
        if (m_isPNG) {
            // Decoded once to learn whether the data holds an image at all.
            Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, m_data->bytes(), m_data->length(), nullptr);
            m_isReadable = CGImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kCGRenderingIntentDefault) != nullptr;
        }
    }

    bool isPNG() const { return m_isPNG; }
    size_t count() const { return m_isReadable ? 1 : 0; }
    Ref<CGImage> createImage() const
    {
        Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, m_data->bytes(), m_data->length(), nullptr);
        return CGImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kCGRenderingIntentDefault);
    }

private:
    Ref<NSData> m_data; // immutable copy
    bool m_isPNG { false };
    bool m_isReadable { false };
};

}

static CGImageSourceImpl* toImpl(CGImageSourceRef source)
{
    return static_cast<CGImageSourceImpl*>(source);
}

Ref<CGImageSource> CGImageSourceCreateWithData(NSData* data, NSDictionary*)
{
    if (!data)
        return nullptr;
    return adopt<CGImageSource>(new CGImageSourceImpl(data->copy()));
}

size_t CGImageSourceGetCount(CGImageSourceRef source)
{
    return source ? toImpl(source)->count() : 0;
}

Ref<CGImage> CGImageSourceCreateImageAtIndex(CGImageSourceRef source, size_t index, NSDictionary*)
{
    if (!source || index >= toImpl(source)->count())
        return nullptr;
    return toImpl(source)->createImage();
}

NSString* CGImageSourceGetType(CGImageSourceRef source)
{
    return source && toImpl(source)->isPNG() ? kUTTypePNG : nullptr;
}
