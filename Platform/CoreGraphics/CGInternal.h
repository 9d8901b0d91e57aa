// CGInternal.h: the concrete drawing objects behind the public handles and
// the cairo holders they use. Private to CoreGraphics.
#pragma once

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGFont.h>
#include <CoreGraphics/CGGradient.h>
#include <CoreGraphics/CGImage.h>
#include <CoreGraphics/CGPath.h>

#include <cairo.h>

#include <memory>
#include <vector>

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
struct CairoPatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using CairoPatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;

class CGColorSpaceImpl final : public CGColorSpace {
public:
    explicit CGColorSpaceImpl(CGColorSpaceModel model) : m_model(model) { }
    CGColorSpaceModel model() const { return m_model; }
    size_t componentCount() const { return m_model == kCGColorSpaceModelRGB ? 3 : 1; }

private:
    CGColorSpaceModel m_model;
};

inline CGColorSpaceImpl* toImpl(CGColorSpaceRef space) { return static_cast<CGColorSpaceImpl*>(space); }

class CGColorImpl final : public CGColor {
public:
    CGColorImpl(Ref<CGColorSpace> space, const CGFloat* components);
    CGColorSpaceRef space() const { return m_space.get(); }
    const std::vector<CGFloat>& components() const { return m_components; }
    CGColorRGBA rgba() const;

private:
    Ref<CGColorSpace> m_space;
    std::vector<CGFloat> m_components; // the space's components, then alpha
};

inline CGColorImpl* toImpl(CGColorRef color) { return static_cast<CGColorImpl*>(color); }

class CGDataProviderImpl final : public CGDataProvider {
public:
    CGDataProviderImpl(void* info, const void* data, size_t size, CGDataProviderReleaseDataCallback release)
        : m_info(info), m_data(data), m_size(size), m_release(release) { }
    ~CGDataProviderImpl() override;
    const void* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    void* m_info;
    const void* m_data;
    size_t m_size;
    CGDataProviderReleaseDataCallback m_release;
};

inline CGDataProviderImpl* toImpl(CGDataProviderRef provider) { return static_cast<CGDataProviderImpl*>(provider); }

// Pixels as cairo keeps them: 32-bit native-endian words, premultiplied
// ARGB (or xRGB when opaque), rows of `bytesPerRow`.
class CGImageImpl final : public CGImage {
public:
    CGImageImpl(size_t width, size_t height, bool isOpaque, std::vector<uint8_t> pixels, size_t bytesPerRow);

    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    size_t bytesPerRow() const { return m_bytesPerRow; }
    bool isOpaque() const { return m_isOpaque; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    CGDataProviderRef provider() const { return m_provider.get(); }
    // A cairo surface over the pixels (read only).
    CairoSurfacePtr makeSurface() const;

private:
    size_t m_width;
    size_t m_height;
    bool m_isOpaque;
    std::vector<uint8_t> m_pixels;
    size_t m_bytesPerRow;
    Ref<CGDataProvider> m_provider; // over m_pixels
};

inline CGImageImpl* toImpl(CGImageRef image) { return static_cast<CGImageImpl*>(image); }

// Copies cairo's pixels (ARGB32 or RGB24 surface data) into an image.
Ref<CGImage> CGImageCreateFromCairoData(const uint8_t* data, size_t width, size_t height, size_t stride, bool isOpaque);

class CGPathImpl final : public CGPath {
public:
    struct Element {
        CGPathElementType type;
        CGPoint points[3];
    };
    std::vector<Element> elements;
    CGPoint subpathStart;
    CGPoint currentPoint;
    bool hasCurrentPoint { false };

    void copyFrom(const CGPathImpl& other)
    {
        elements = other.elements;
        subpathStart = other.subpathStart;
        currentPoint = other.currentPoint;
        hasCurrentPoint = other.hasCurrentPoint;
    }

    void moveTo(CGPoint point);
    void lineTo(CGPoint point);
    void quadTo(CGPoint control, CGPoint end);
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end);
    void close();
};

inline CGPathImpl* toImpl(CGPathRef path) { return static_cast<CGPathImpl*>(const_cast<CGPath*>(path)); }

// Appends the arc as cubic curves of at most a quarter turn each, through
// `transform` (may be null).
void CGPathImplAddArc(CGPathImpl& path, const CGAffineTransform* transform, CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);

class CGGradientImpl final : public CGGradient {
public:
    struct Stop {
        CGFloat location;
        CGColorRGBA color;
    };
    std::vector<Stop> stops;
};

inline CGGradientImpl* toImpl(CGGradientRef gradient) { return static_cast<CGGradientImpl*>(gradient); }

// One face: a cairo font face over a FreeType face over the provider's
// bytes. cairo serialises its own use of the FreeType face.
class CGFontImpl final : public CGFont {
public:
    CGFontImpl(cairo_font_face_t* face, int unitsPerEm, size_t glyphCount)
        : m_face(face), m_unitsPerEm(unitsPerEm), m_glyphCount(glyphCount) { }
    ~CGFontImpl() override;
    cairo_font_face_t* cairoFace() const { return m_face; }
    int unitsPerEm() const { return m_unitsPerEm; }
    size_t glyphCount() const { return m_glyphCount; }

private:
    cairo_font_face_t* m_face;
    int m_unitsPerEm;
    size_t m_glyphCount;
};

inline CGFontImpl* toImpl(CGFontRef font) { return static_cast<CGFontImpl*>(font); }
