// TextPeer.h: the benchmarks' peer for text: lines shaped by HarfBuzz and
// drawn by cairo directly, one font, black, a fixed line pitch. Header
// only; the benchmark links harfbuzz, cairo, cairo-ft and freetype2.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <string>
#include <vector>

namespace Testing {

class TextPeer {
public:
    TextPeer(const std::vector<std::string>& lines, const std::string& fontPath, double fontSize, int width)
        : m_lines(lines)
        , m_fontSize(fontSize)
        , m_width(width)
    {
        FT_Init_FreeType(&m_library);
        FT_New_Face(m_library, fontPath.c_str(), 0, &m_ftFace);
        m_cairoFace = cairo_ft_font_face_create_for_ft_face(m_ftFace, FT_LOAD_NO_HINTING);
        hb_blob_t* blob = hb_blob_create_from_file(fontPath.c_str());
        hb_face_t* face = hb_face_create(blob, 0);
        m_upem = hb_face_get_upem(face);
        m_font = hb_font_create(face);
        hb_font_set_scale(m_font, int(m_upem), int(m_upem));
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        m_buffer = hb_buffer_create();
    }
    ~TextPeer()
    {
        hb_buffer_destroy(m_buffer);
        hb_font_destroy(m_font);
        cairo_font_face_destroy(m_cairoFace);
        FT_Done_Face(m_ftFace);
        FT_Done_FreeType(m_library);
    }
    TextPeer(const TextPeer&) = delete;
    TextPeer& operator=(const TextPeer&) = delete;

    // Shapes and draws every line into a new picture of the height.
    void run(int height)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_font_face(cr, m_cairoFace);
        cairo_set_font_size(cr, m_fontSize);
        double scale = m_fontSize / m_upem;
        double y = 0;
        std::vector<cairo_glyph_t> glyphs;
        for (const auto& line : m_lines) {
            hb_buffer_clear_contents(m_buffer);
            hb_buffer_add_utf8(m_buffer, line.data(), int(line.size()), 0, -1);
            hb_buffer_guess_segment_properties(m_buffer);
            hb_shape(m_font, m_buffer, nullptr, 0);
            unsigned int count = 0;
            hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(m_buffer, &count);
            hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(m_buffer, &count);
            y += 18;
            double x = 0;
            glyphs.resize(count);
            for (unsigned int i = 0; i < count; ++i) {
                glyphs[i] = { infos[i].codepoint, x + positions[i].x_offset * scale, y };
                x += positions[i].x_advance * scale;
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_show_glyphs(cr, glyphs.data(), int(count));
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

private:
    std::vector<std::string> m_lines;
    double m_fontSize;
    int m_width;
    FT_Library m_library { nullptr };
    FT_Face m_ftFace { nullptr };
    cairo_font_face_t* m_cairoFace { nullptr };
    hb_font_t* m_font { nullptr };
    hb_buffer_t* m_buffer { nullptr };
    unsigned int m_upem { 1000 };
};

}
