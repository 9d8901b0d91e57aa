#include <ImageIO/CGImageSource.h>

#include "JPEGDecoder.h"

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include <cstring>

NSString* const kCGImageSourceShouldCache = NSString::constantString("kCGImageSourceShouldCache");
NSString* const kUTTypePNG = NSString::constantString("public.png");
NSString* const kUTTypeJPEG = NSString::constantString("public.jpeg");

namespace {

class CGImageSourceImpl final : public CGImageSource {
public:
    explicit CGImageSourceImpl(Ref<NSData> data) : m_data(std::move(data))
    {
        static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        auto* bytes = static_cast<const uint8_t*>(m_data->bytes());
        if (m_data->length() >= sizeof signature && !std::memcmp(bytes, signature, sizeof signature))
            m_type = kUTTypePNG;
        else if (ImageIO::hasJPEGSignature(bytes, m_data->length()))
            m_type = kUTTypeJPEG;
        // Decoded once to learn whether the data holds an image at all.
        if (m_type)
            m_isReadable = createImage() != nullptr;
    }

    NSString* type() const { return m_type; }
    size_t count() const { return m_isReadable ? 1 : 0; }
    Ref<CGImage> createImage() const
    {
        if (m_type == kUTTypeJPEG)
            return ImageIO::createImageFromJPEGData(static_cast<const uint8_t*>(m_data->bytes()), m_data->length());
        Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, m_data->bytes(), m_data->length(), nullptr);
        return CGImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kCGRenderingIntentDefault);
    }

private:
    Ref<NSData> m_data; // immutable copy
    NSString* m_type { nullptr }; // kUTTypePNG, kUTTypeJPEG or null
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

Ref<CGImageSource> CGImageSourceCreateWithDataProvider(CGDataProviderRef provider, NSDictionary* options)
{
    if (!provider)
        return nullptr;
    Ref<NSData> data = NSData::dataWithBytes(CGDataProviderGetBytePointer(provider), NSUInteger(CGDataProviderGetSize(provider)));
    return adopt<CGImageSource>(new CGImageSourceImpl(std::move(data)));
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
    return source ? toImpl(source)->type() : nullptr;
}
