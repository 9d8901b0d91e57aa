#include <CoreGraphics/CGFont.h>

#include "CGInternal.h"

#include <ObjC/Lock.h>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// FreeType's library object may open and close faces on one thread at a
// time; faces are then used by cairo, which locks each face itself.
struct FreeType {
    FreeType() { FT_Init_FreeType(&library); }
    Lock lock;
    FT_Library library GUARDED_BY(lock) { nullptr };
};

// What the cairo face keeps alive: the FreeType face and the bytes under it.
struct FaceOwner {
    FT_Face face;
    Ref<CGDataProvider> provider;
};

}

static FreeType& freeType()
{
    static FreeType* const shared = new FreeType;
    return *shared;
}

static void destroyFaceOwner(void* data)
{
    auto* owner = static_cast<FaceOwner*>(data);
    {
        Locker locker { freeType().lock };
        FT_Done_Face(owner->face);
    }
    delete owner;
}

static const cairo_user_data_key_t kFaceOwnerKey {};

CGFontImpl::~CGFontImpl()
{
    cairo_font_face_destroy(m_face);
}

Ref<CGFont> CGFontCreateWithDataProviderAtIndex(CGDataProviderRef provider, int index)
{
    if (!provider || !CGDataProviderGetSize(provider) || index < 0)
        return nullptr;
    FT_Face face = nullptr;
    {
        FreeType& freeTypeLibrary = freeType();
        Locker locker { freeTypeLibrary.lock };
        FT_Library library = freeTypeLibrary.library;
        if (!library)
            return nullptr;
        auto* bytes = static_cast<const FT_Byte*>(CGDataProviderGetBytePointer(provider));
        if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(CGDataProviderGetSize(provider)), index, &face))
            return nullptr;
    }
    int unitsPerEm = face->units_per_EM;
    size_t glyphCount = static_cast<size_t>(face->num_glyphs);
    // Outlines as designed: no hinting, so that drawn glyphs sit where the
    // unhinted metrics of the layout put them.
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    auto* owner = new FaceOwner { face, provider };
    if (cairo_font_face_set_user_data(cairoFace, &kFaceOwnerKey, owner, destroyFaceOwner) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        destroyFaceOwner(owner);
        return nullptr;
    }
    return adopt<CGFont>(new CGFontImpl(cairoFace, unitsPerEm, glyphCount));
}

Ref<CGFont> CGFontCreateWithDataProvider(CGDataProviderRef provider)
{
    return CGFontCreateWithDataProviderAtIndex(provider, 0);
}

int CGFontGetUnitsPerEm(CGFontRef font)
{
    return font ? toImpl(font)->unitsPerEm() : 0;
}

size_t CGFontGetNumberOfGlyphs(CGFontRef font)
{
    return font ? toImpl(font)->glyphCount() : 0;
}
