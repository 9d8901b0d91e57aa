#include "CTFontRegistry.h"

#include <ObjC/Lock.h>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <openssl/evp.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace {

// The files the project installs (Tools/install-deps.sh), by their own
// PostScript names, with the SHA-256 of Debian 12's packages.
struct PinnedFace {
    const char* postScriptName;
    const char* sha256;
};

constexpr PinnedFace kPinnedFaces[] = {
    { "Roboto-Regular", "797e35f7f5d6020a5c6ea13b42ecd668bcfb3bbc4baa0e74773527e5b6cb3174" },
    { "Roboto-Bold", "36f3709dea3e3ce3c6aedc058079e55980825f898f1e901d091c73c40de8bab1" },
    { "Roboto-Medium", "7984aafeaf437899ce89b251d2875fc5048cb7d290152eac070239cca7ff726c" },
    { "Roboto-Light", "e5c6b2b3cad15fd7dd820970eb859635d75bb2155b1a70f78a0668f8ba6d6eef" },
    { "Roboto-Thin", "52cab88c2fe93c21152b483763745976861be2e3cc093554155f8a3b24de5b97" },
    { "Roboto-Italic", "5cd9337020d0b1593bae42dcca5cfc0fb86f5806ef469d66d09eae1e56ce346b" },
    { "Roboto-BoldItalic", "63d368b094a9bde61447b410b4261b30569eef1bf2094a52de9828121ba7baf7" },
    { "LiberationSans", "8d91388f1d3604b3b8ae0e3ee2d140e50cd6122f9214514f4aca772540a4076d" },
    { "LiberationSans-Bold", "ba0e0dc3f7aca5b0afbc31e800531ee43be3aa79ae35b2ef1f6470a9547765c4" },
    { "LiberationSans-Italic", "01f559e5c501d3d5777647c6a92b3ff37a4523bcf4f3b6e97ae052af567618b1" },
    { "LiberationSans-BoldItalic", "15c1068175252e4adee6d3721bf74064ffe437f679d9dbaeacd03fa7711a041b" },
    { "LiberationSerif", "29d12439831b7f59194efec85872f24f54eff05738933f9a860220d2abff88ba" },
    { "LiberationSerif-Bold", "446a4421f297698427170fd7db20e59169a4188baaaf940e9bea58af6341a723" },
    { "LiberationSerif-Italic", "c1830c433ab41379f1139fac388989d37c9f08c81e1bd643efdcc7946db30753" },
    { "LiberationSerif-BoldItalic", "36dd6965be8915f6d7efb259757f1f7546a7c6f72c53a20bbe4ae7092f2cd558" },
    { "LiberationMono", "6b3809450cf6253b36d157198dc15004a5fbade9abad5543c377feb7bb29139c" },
    { "LiberationMono-Bold", "29534b0aad22fa386843365da6f04102df8d6a076e06a2a5ce270f83dd1bf351" },
    { "DejaVuSans", "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322" },
    { "DejaVuSans-Bold", "0d977336a6d5fba34eab8e3199eb218327161b5143749f802982c2bc34df0c96" },
    { "DroidSansFallback", "acb6440a713d880a13a21b468ba7cd43f5a2b2934972e51be791c880730777b8" },
    { "NotoColorEmoji", "e5899ed38b8ed83e08bd3ac5de09791e9d19d288333a796de1d35ad17396f1ec" },
};

// The platform's names and the face each maps to. Metric-compatible faces
// stand for Helvetica, Arial, Times and Courier; Roboto for Helvetica Neue
// and the interface font, with a weight for each of its weights.
struct NameEntry {
    const char* postScriptName;
    const char* familyName;
    const char* styleName;
    const char* face;
};

constexpr NameEntry kNames[] = {
    { ".HelveticaNeueInterface-Regular", ".Helvetica Neue Interface", "Regular", "Roboto-Regular" },
    { ".HelveticaNeueInterface-MediumP4", ".Helvetica Neue Interface", "Bold", "Roboto-Bold" },
    { ".HelveticaNeueInterface-Italic", ".Helvetica Neue Interface", "Italic", "Roboto-Italic" },
    { "HelveticaNeue", "Helvetica Neue", "Regular", "Roboto-Regular" },
    { "HelveticaNeue-Bold", "Helvetica Neue", "Bold", "Roboto-Bold" },
    { "HelveticaNeue-Medium", "Helvetica Neue", "Medium", "Roboto-Medium" },
    { "HelveticaNeue-Light", "Helvetica Neue", "Light", "Roboto-Light" },
    { "HelveticaNeue-Thin", "Helvetica Neue", "Thin", "Roboto-Thin" },
    { "HelveticaNeue-UltraLight", "Helvetica Neue", "UltraLight", "Roboto-Thin" },
    { "HelveticaNeue-Italic", "Helvetica Neue", "Italic", "Roboto-Italic" },
    { "HelveticaNeue-BoldItalic", "Helvetica Neue", "Bold Italic", "Roboto-BoldItalic" },
    { "Helvetica", "Helvetica", "Regular", "LiberationSans" },
    { "Helvetica-Bold", "Helvetica", "Bold", "LiberationSans-Bold" },
    { "Helvetica-Oblique", "Helvetica", "Oblique", "LiberationSans-Italic" },
    { "Helvetica-BoldOblique", "Helvetica", "Bold Oblique", "LiberationSans-BoldItalic" },
    { "ArialMT", "Arial", "Regular", "LiberationSans" },
    { "Arial-BoldMT", "Arial", "Bold", "LiberationSans-Bold" },
    { "Arial-ItalicMT", "Arial", "Italic", "LiberationSans-Italic" },
    { "Arial-BoldItalicMT", "Arial", "Bold Italic", "LiberationSans-BoldItalic" },
    { "TimesNewRomanPSMT", "Times New Roman", "Regular", "LiberationSerif" },
    { "TimesNewRomanPS-BoldMT", "Times New Roman", "Bold", "LiberationSerif-Bold" },
    { "TimesNewRomanPS-ItalicMT", "Times New Roman", "Italic", "LiberationSerif-Italic" },
    { "Georgia", "Georgia", "Regular", "LiberationSerif" },
    { "Georgia-Bold", "Georgia", "Bold", "LiberationSerif-Bold" },
    { "Georgia-Italic", "Georgia", "Italic", "LiberationSerif-Italic" },
    { "Georgia-BoldItalic", "Georgia", "Bold Italic", "LiberationSerif-BoldItalic" },
    { "Courier", "Courier", "Regular", "LiberationMono" },
    { "Courier-Bold", "Courier", "Bold", "LiberationMono-Bold" },
    { "CourierNewPSMT", "Courier New", "Regular", "LiberationMono" },
    { "CourierNewPS-BoldMT", "Courier New", "Bold", "LiberationMono-Bold" },
    { "AppleColorEmoji", "Apple Color Emoji", "Regular", "NotoColorEmoji" },
};

// Faces asked for code points the font of the text lacks, in order.
constexpr const char* kFallbackFaces[] = { "DejaVuSans", "DroidSansFallback", "NotoColorEmoji" };

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "CoreText: %s (the fonts come from Tools/install-deps.sh)\n", message.c_str());
    std::abort();
}

std::string sha256Hex(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return { };
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class Registry {
public:
    static Registry& shared()
    {
        static Registry* const registry = new Registry;
        return *registry;
    }

    const CTFontFace& face(const char* postScriptName) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        auto found = m_faces.find(postScriptName);
        if (found != m_faces.end())
            return *found->second;
        auto [path, bytes] = locate(postScriptName);
        auto face = std::make_unique<CTFontFace>(postScriptName, std::move(bytes));
        const CTFontFace& result = *face;
        m_faces.emplace(postScriptName, std::move(face));
        m_paths.emplace(postScriptName, path);
        return result;
    }

    std::string pathOf(const std::string& postScriptName) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        auto found = m_paths.find(postScriptName);
        return found == m_paths.end() ? std::string() : found->second;
    }

private:
    Registry() = default;

    static const PinnedFace& pinned(const char* postScriptName)
    {
        for (const auto& face : kPinnedFaces) {
            if (std::string_view(face.postScriptName) == postScriptName)
                return face;
        }
        fail(std::string("no pinned face named ") + postScriptName);
    }

    // fontconfig lists the files of the PostScript name; the one with the
    // pinned hash is taken.
    std::pair<std::string, std::vector<uint8_t>> locate(const char* postScriptName) REQUIRES(m_lock)
    {
        const PinnedFace& face = pinned(postScriptName);
        if (!m_config) {
            // Only Debian's font directory, without the system's
            // configuration: what another machine adds cannot interfere.
            m_config = FcConfigCreate();
            if (!m_config || !FcConfigAppFontAddDir(m_config, reinterpret_cast<const FcChar8*>("/usr/share/fonts")))
                fail("fontconfig could not read /usr/share/fonts");
        }
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        FcFontSet* fonts = FcFontList(m_config, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        std::string seen;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
            std::string path = reinterpret_cast<const char*>(file);
            std::vector<uint8_t> bytes = readFile(path);
            std::string hash = sha256Hex(bytes);
            if (index == 0 && hash == face.sha256) {
                FcFontSetDestroy(fonts);
                return { path, std::move(bytes) };
            }
            seen += " " + path + " (sha256 " + hash + ")";
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        if (seen.empty())
            fail(std::string("font ") + postScriptName + " is not installed");
        fail(std::string("font ") + postScriptName + " differs from the pinned file (sha256 " + face.sha256 + "):" + seen);
    }

    Lock m_lock;
    FcConfig* m_config GUARDED_BY(m_lock) { nullptr };
    std::map<std::string, std::unique_ptr<CTFontFace>, std::less<>> m_faces GUARDED_BY(m_lock);
    std::map<std::string, std::string> m_paths GUARDED_BY(m_lock);
};

// Descriptions are made once each, with their faces, on first use.
class Descriptions {
public:
    static Descriptions& shared()
    {
        static Descriptions* const descriptions = new Descriptions;
        return *descriptions;
    }

    const CTFontDescription* find(std::string_view name) EXCLUDES(m_lock)
    {
        const NameEntry* entry = entryFor(name);
        if (!entry)
            return nullptr;
        return &describe(*entry);
    }

    const CTFontDescription& faceDescription(const char* facePostScriptName) EXCLUDES(m_lock)
    {
        const CTFontFace& face = Registry::shared().face(facePostScriptName);
        Locker locker { m_lock };
        auto found = m_byName.find(face.postScriptName());
        if (found != m_byName.end())
            return *found->second;
        auto description = std::make_unique<CTFontDescription>();
        description->postScriptName = face.postScriptName();
        hb_face_t* hbFace = hb_font_get_face(face.hbFont());
        description->familyName = nameOf(hbFace, HB_OT_NAME_ID_FONT_FAMILY);
        description->styleName = nameOf(hbFace, HB_OT_NAME_ID_FONT_SUBFAMILY);
        description->fullName = nameOf(hbFace, HB_OT_NAME_ID_FULL_NAME);
        description->face = &face;
        const CTFontDescription& result = *description;
        m_byName.emplace(face.postScriptName(), std::move(description));
        return result;
    }

private:
    static std::string nameOf(hb_face_t* face, hb_ot_name_id_t id)
    {
        char buffer[256];
        unsigned int size = sizeof(buffer);
        hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), &size, buffer);
        return std::string(buffer, size);
    }

    static const NameEntry* entryFor(std::string_view name)
    {
        for (const auto& entry : kNames) {
            if (name == entry.postScriptName)
                return &entry;
        }
        // A family name gives its regular face; a full name ("Helvetica
        // Neue Bold") its face.
        for (const auto& entry : kNames) {
            if (name == entry.familyName)
                return &entry;
        }
        for (const auto& entry : kNames) {
            std::string_view family = entry.familyName;
            if (std::string_view(entry.styleName) != "Regular" && name.size() > family.size() + 1 && name.substr(0, family.size()) == family && name[family.size()] == ' ' && name.substr(family.size() + 1) == entry.styleName)
                return &entry;
        }
        return nullptr;
    }

    const CTFontDescription& describe(const NameEntry& entry) EXCLUDES(m_lock)
    {
        const CTFontFace& face = Registry::shared().face(entry.face);
        Locker locker { m_lock };
        auto found = m_byName.find(entry.postScriptName);
        if (found != m_byName.end())
            return *found->second;
        auto description = std::make_unique<CTFontDescription>();
        description->postScriptName = entry.postScriptName;
        description->familyName = entry.familyName;
        description->styleName = entry.styleName;
        std::string style = entry.styleName;
        description->fullName = style == "Regular" ? description->familyName : description->familyName + " " + style;
        description->face = &face;
        description->isBold = style.find("Bold") != std::string::npos;
        description->isItalic = style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos;
        const CTFontDescription& result = *description;
        m_byName.emplace(entry.postScriptName, std::move(description));
        return result;
    }

    Lock m_lock;
    std::map<std::string, std::unique_ptr<CTFontDescription>, std::less<>> m_byName GUARDED_BY(m_lock);
};

}

CTFontFace::CTFontFace(std::string postScriptName, std::vector<uint8_t> bytes)
    : m_postScriptName(std::move(postScriptName))
    , m_bytes(std::move(bytes))
{
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(m_bytes.data()), static_cast<unsigned int>(m_bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    m_unitsPerEm = static_cast<int>(hb_face_get_upem(face));
    m_hbFont = hb_font_create(face);
    hb_face_destroy(face);
    hb_font_set_scale(m_hbFont, m_unitsPerEm, m_unitsPerEm);
    hb_font_make_immutable(m_hbFont);

    // The horizontal header's metrics, as the platform reads them.
    hb_position_t value = 0;
    if (hb_ot_metrics_get_position(m_hbFont, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value))
        m_ascender = value;
    if (hb_ot_metrics_get_position(m_hbFont, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value))
        m_descender = -value;
    if (hb_ot_metrics_get_position(m_hbFont, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &value))
        m_lineGap = value;
    if (hb_ot_metrics_get_position(m_hbFont, HB_OT_METRICS_TAG_CAP_HEIGHT, &value))
        m_capHeight = value;
    if (hb_ot_metrics_get_position(m_hbFont, HB_OT_METRICS_TAG_X_HEIGHT, &value))
        m_xHeight = value;
    if (hb_ot_metrics_get_position(m_hbFont, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &value))
        m_underlinePosition = value;
    if (hb_ot_metrics_get_position(m_hbFont, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &value))
        m_underlineThickness = value;
    hb_face_t* hbFace = hb_font_get_face(m_hbFont);
    m_hasColorGlyphs = hb_ot_color_has_png(hbFace) || hb_ot_color_has_layers(hbFace);
    m_slantAngle = static_cast<int>(hb_style_get_value(m_hbFont, HB_STYLE_TAG_SLANT_ANGLE) * 1000);

    Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, m_bytes.data(), m_bytes.size(), nullptr);
    m_cgFont = CGFontCreateWithDataProvider(provider.get());
    if (!m_cgFont)
        fail("FreeType cannot read font " + m_postScriptName);
}

CTFontFace::~CTFontFace()
{
    hb_font_destroy(m_hbFont);
}

uint32_t CTFontFace::glyphForCodePoint(uint32_t codePoint) const
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(m_hbFont, codePoint, &glyph) ? glyph : 0;
}

int CTFontFace::advanceForGlyph(uint32_t glyph) const
{
    return hb_font_get_glyph_h_advance(m_hbFont, glyph);
}

const CTFontDescription* CTFontRegistry::descriptionForName(std::string_view name)
{
    if (const CTFontDescription* description = Descriptions::shared().find(name))
        return description;
    // The pinned faces answer to their own names too.
    for (const auto& face : kPinnedFaces) {
        if (name == face.postScriptName)
            return &Descriptions::shared().faceDescription(face.postScriptName);
    }
    return nullptr;
}

const CTFontDescription& CTFontRegistry::defaultDescription()
{
    static const CTFontDescription* const description = Descriptions::shared().find("Helvetica");
    return *description;
}

const CTFontDescription& CTFontRegistry::emojiDescription()
{
    static const CTFontDescription* const description = Descriptions::shared().find("AppleColorEmoji");
    return *description;
}

const CTFontDescription* CTFontRegistry::fallbackForCodePoint(const CTFontFace& primary, uint32_t codePoint, bool prefersEmoji)
{
    if (prefersEmoji) {
        const CTFontDescription& emoji = emojiDescription();
        if (emoji.face != &primary && emoji.face->glyphForCodePoint(codePoint))
            return &emoji;
    }
    for (const char* name : kFallbackFaces) {
        const CTFontDescription& description = Descriptions::shared().faceDescription(name);
        if (description.face != &primary && description.face->glyphForCodePoint(codePoint))
            return &description;
    }
    return nullptr;
}

std::vector<CTFontRegistry::PinnedFile> CTFontRegistry::verifyAllFaces()
{
    std::vector<PinnedFile> files;
    for (const auto& face : kPinnedFaces) {
        Registry::shared().face(face.postScriptName);
        files.push_back({ face.postScriptName, Registry::shared().pathOf(face.postScriptName) });
    }
    return files;
}
