// CTShapedText.h: an attributed string shaped once, and the lines, breaks
// and frames made from it. Private to CoreText; immutable once made, so any
// thread may read it.
#pragma once

#include <CoreText/CTLine.h>
#include <CoreText/CTParagraphStyle.h>

#include <CoreGraphics/CGPath.h>

#include <memory>
#include <string>
#include <vector>

class CTFont;
class CTFrame;
class CTRunDelegate;
class NSDictionary;

struct CTShapedGlyph {
    uint32_t glyph { 0 };
    float advance { 0 };
    float xOffset { 0 };
    float yOffset { 0 };
    int32_t cluster { 0 };
    bool unsafeToBreak { false };
    bool invisible { false };
};

// Consecutive characters of one font, attributes, direction and script.
struct CTShapedItem {
    int32_t start { 0 };
    int32_t end { 0 };
    Ref<CTFont> font;
    Ref<NSDictionary> attributes;
    Ref<CTRunDelegate> delegate;
    uint8_t level { 0 };
    uint32_t script { 0 };
    float kern { 0 };
    bool hasKern { false };
    int ligature { 1 };
    std::vector<CTShapedGlyph> glyphs; // logical order
};

struct CTShapedParagraph {
    int32_t start { 0 };
    int32_t contentEnd { 0 }; // before the separator
    int32_t end { 0 };        // after it
    uint8_t baseLevel { 0 };
    CTParagraphSettings settings;
};

class CTShapedText : public std::enable_shared_from_this<CTShapedText> {
public:
    explicit CTShapedText(const NSAttributedString* string);
    ~CTShapedText();

    const NSAttributedString* string() const { return m_string.get(); }
    int32_t length() const { return static_cast<int32_t>(m_text.size()); }
    const std::u16string& text() const { return m_text; }
    const std::vector<CTShapedParagraph>& paragraphs() const { return m_paragraphs; }
    const CTShapedParagraph& paragraphAt(int32_t index) const;

    // Width of the characters in [start, end) as shaped.
    double width(int32_t start, int32_t end) const { return m_prefix[size_t(end)] - m_prefix[size_t(start)]; }
    // `end` less the trailing white space and line breaks after `start`.
    int32_t trimmedEnd(int32_t start, int32_t end) const;
    bool isClusterStart(int32_t index) const { return index >= length() || m_clusterStart[size_t(index)]; }

    // Line breaks (see docs/UI.md): how far a line from `start` reaches in
    // `width`, wrapping at words or at clusters.
    int32_t suggestLineBreak(int32_t start, double width, bool byCluster) const;
    // The end of the line that starts at `start` when nothing wraps: after
    // the next hard break.
    int32_t hardLineEnd(int32_t start) const;

    // A line of [start, end).
    Ref<CTLine> createLine(int32_t start, int32_t end) const;
    // A line of [start, cut) and [resume, end) with the token's runs
    // between them (the token may be null).
    Ref<CTLine> createLine(int32_t start, int32_t cut, int32_t resume, int32_t end, CTLine* token) const;

    // The frame of [start, end) in `path`.
    Ref<CTFrame> createFrame(int32_t start, int32_t end, CGPathRef path) const;
    // The size of [start, end) in a rectangle of `constraints`, and the end
    // of what fits.
    CGSize suggestFrameSize(int32_t start, int32_t end, CGSize constraints, int32_t* fitEnd) const;

    // The attributes of the character at `index` (the last one at the end).
    Ref<NSDictionary> attributesAt(int32_t index) const;

private:
    void shapeParagraph(CTShapedParagraph& paragraph);
    void shapeItem(CTShapedItem& item, int32_t contextStart, int32_t contextEnd, std::vector<CTShapedGlyph>& out) const;
    const CTShapedItem* itemAt(int32_t index) const;

    Ref<NSAttributedString> m_string;
    std::u16string m_text;
    std::vector<CTShapedParagraph> m_paragraphs;
    std::vector<CTShapedItem> m_items;
    std::vector<double> m_prefix;       // widths before each index
    std::vector<bool> m_clusterStart;
    std::vector<int32_t> m_breaks;      // where a line may end, ascending
    std::vector<bool> m_isHardBreak;    // per entry of m_breaks
};

// The ellipsis token "…" in the attributes given.
Ref<CTLine> CTCreateEllipsisToken(NSDictionary* attributes);
// The line truncated (see CTLineCreateTruncatedLine); `shaped` made the line.
Ref<CTLine> CTTruncateLine(const CTShapedText& shaped, CTLine* line, double width, CTLineTruncationType type, CTLine* token);
