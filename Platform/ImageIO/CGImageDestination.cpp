#include <ImageIO/CGImageDestination.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include <cairo.h>

#include <memory>
#include <vector>

namespace {

class CGImageDestinationImpl final : public CGImageDestination {
public:
    explicit CGImageDestinationImpl(Ref<NSMutableData> data) : m_data(std::move(data)) { }

    Ref<NSMutableData> m_data;
    Ref<CGImage> m_image;
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

}

static CGImageDestinationImpl* toImpl(CGImageDestinationRef destination)
{
    return static_cast<CGImageDestinationImpl*>(destination);
}

Ref<CGImageDestination> CGImageDestinationCreateWithData(NSMutableData* data, NSString* type, size_t count, NSDictionary*)
{
    if (!data || !type || !type->isEqualToString(kUTTypePNG) || count != 1)
        return nullptr;
    return adopt<CGImageDestination>(new CGImageDestinationImpl(Ref<NSMutableData>(data)));
}

void CGImageDestinationAddImage(CGImageDestinationRef destination, CGImageRef image, NSDictionary*)
{
    if (destination && image)
        toImpl(destination)->m_image = image;
}

static cairo_status_t appendPNGBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

bool CGImageDestinationFinalize(CGImageDestinationRef destination)
{
    if (!destination || !toImpl(destination)->m_image)
        return false;
    CGImageRef image = toImpl(destination)->m_image.get();
    // Images keep cairo's own pixel words (see CGImage.h), so cairo encodes
    // them as they are.
    bool isOpaque = CGImageGetAlphaInfo(image) == kCGImageAlphaNoneSkipFirst;
    auto* pixels = static_cast<unsigned char*>(const_cast<void*>(CGDataProviderGetBytePointer(CGImageGetDataProvider(image))));
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create_for_data(pixels,
        isOpaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, static_cast<int>(CGImageGetWidth(image)),
        static_cast<int>(CGImageGetHeight(image)), static_cast<int>(CGImageGetBytesPerRow(image))));
    std::vector<uint8_t> bytes;
    if (cairo_surface_write_to_png_stream(surface.get(), appendPNGBytes, &bytes) != CAIRO_STATUS_SUCCESS)
        return false;
    toImpl(destination)->m_data->appendBytes(bytes.data(), static_cast<NSUInteger>(bytes.size()));
    return true;
}
