#include "CTShapedText.h"

#include "CTFontRegistry.h"

#include <CoreText/CTFont.h>
#include <CoreText/CTFrame.h>
#include <CoreText/CTRun.h>
#include <CoreText/CTRunDelegate.h>
#include <CoreText/CTStringAttributes.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFitTolerance = 1e-3;
constexpr CGFloat kDefaultTabInterval = 28;

bool isParagraphSeparator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x85;
}

bool isLineBreakCharacter(char16_t c)
{
    return isParagraphSeparator(c) || c == 0x2028 || c == 0x0B || c == 0x0C;
}

bool isTrailingSpace(char16_t c)
{
    if (isLineBreakCharacter(c) || c == u' ' || c == u'\t')
        return true;
    // Non-breaking spaces stay with their words.
    if (c == 0xA0 || c == 0x2007 || c == 0x202F)
        return false;
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Code points that belong to the cluster of the one before: marks, joiners,
// variation selectors, emoji modifiers and tags.
bool continuesCluster(uint32_t c)
{
    if (c == 0x200D || c == 0x20E3 || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
        return true;
    int8_t category = u_charType(static_cast<UChar32>(c));
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK;
}

uint32_t codePointAt(const std::u16string& text, int32_t index, int32_t end, int32_t* length)
{
    char16_t c = text[size_t(index)];
    if (c >= 0xD800 && c <= 0xDBFF && index + 1 < end) {
        char16_t next = text[size_t(index) + 1];
        if (next >= 0xDC00 && next <= 0xDFFF) {
            *length = 2;
            return 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(next) - 0xDC00);
        }
    }
    *length = 1;
    return c;
}

const CTParagraphSettings& settingsOf(NSObject* value)
{
    static const CTParagraphSettings defaults;
    const auto* style = dyn_cast<CTParagraphStyle>(value);
    return style ? style->settings() : defaults;
}

Ref<CTFont> defaultFont()
{
    static CTFont* const font = CTFontCreateWithName(NSSTR("Helvetica"), 12, nullptr).leakRef();
    return font;
}

// Reused per thread: opening a break iterator or a bidi object is costly.
struct ThreadTools {
    ThreadTools()
    {
        UErrorCode status = U_ZERO_ERROR;
        lineBreaker = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
        status = U_ZERO_ERROR;
        bidi = ubidi_open();
        buffer = hb_buffer_create();
    }
    ~ThreadTools()
    {
        ubrk_close(lineBreaker);
        ubidi_close(bidi);
        hb_buffer_destroy(buffer);
    }
    UBreakIterator* lineBreaker { nullptr };
    UBiDi* bidi { nullptr };
    hb_buffer_t* buffer { nullptr };
};

ThreadTools& threadTools()
{
    thread_local ThreadTools tools;
    return tools;
}

// A piece of a line before it becomes a run: glyphs in logical order.
struct Piece {
    const CTShapedItem* item { nullptr };
    const CTRun* tokenRun { nullptr };
    double tokenOrigin { 0 }; // the token run's x in the token line
    std::vector<CTShapedGlyph> glyphs;
    int32_t start { 0 };
    int32_t end { 0 };
    uint8_t level { 0 };
};

}

CTShapedText::CTShapedText(const NSAttributedString* string)
    : m_string(string ? string->copy() : NSAttributedString::create(NSString::string()))
{
    Ref<NSString> characters = m_string->string();
    m_text = characters->characters();
    // Lone surrogates shape as the replacement character.
    for (size_t i = 0; i < m_text.size(); ++i) {
        char16_t c = m_text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 && m_text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            m_text[i] = 0xFFFD;
    }
    int32_t length = this->length();
    m_prefix.assign(size_t(length) + 1, 0);
    m_clusterStart.assign(size_t(length), false);

    // Paragraphs end after their separator (CR LF counts as one).
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (!isParagraphSeparator(m_text[size_t(i)]))
            continue;
        int32_t end = i + 1;
        if (m_text[size_t(i)] == u'\r' && end < length && m_text[size_t(end)] == u'\n')
            ++end;
        m_paragraphs.push_back({ start, i, end, 0, { } });
        start = end;
        i = end - 1;
    }
    if (start < length || m_paragraphs.empty())
        m_paragraphs.push_back({ start, length, length, 0, { } });

    std::vector<float> advances(size_t(length), 0);
    for (auto& paragraph : m_paragraphs)
        shapeParagraph(paragraph);
    for (const auto& item : m_items) {
        for (const auto& glyph : item.glyphs) {
            advances[size_t(glyph.cluster)] += glyph.advance;
            m_clusterStart[size_t(glyph.cluster)] = true;
        }
    }
    for (int32_t i = 0; i < length; ++i)
        m_prefix[size_t(i) + 1] = m_prefix[size_t(i)] + advances[size_t(i)];

    // Line break opportunities, ICU's rules.
    if (length) {
        UBreakIterator* breaker = threadTools().lineBreaker;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(breaker, reinterpret_cast<const UChar*>(m_text.data()), length, &status);
        for (int32_t position = ubrk_following(breaker, 0); position != UBRK_DONE; position = ubrk_next(breaker)) {
            m_breaks.push_back(position);
            int32_t ruleStatus = ubrk_getRuleStatus(breaker);
            m_isHardBreak.push_back((ruleStatus >= UBRK_LINE_HARD && ruleStatus < UBRK_LINE_HARD_LIMIT) || position == length);
        }
        ubrk_setText(breaker, nullptr, 0, &status);
    }
}

CTShapedText::~CTShapedText() = default;

const CTShapedParagraph& CTShapedText::paragraphAt(int32_t index) const
{
    auto found = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), index, [](int32_t value, const CTShapedParagraph& paragraph) { return value < paragraph.end; });
    return found == m_paragraphs.end() ? m_paragraphs.back() : *found;
}

Ref<NSDictionary> CTShapedText::attributesAt(int32_t index) const
{
    if (!length())
        return NSDictionary::dictionary();
    return m_string->attributesAtIndex(NSUInteger(std::clamp(index, 0, length() - 1)), nullptr);
}

void CTShapedText::shapeParagraph(CTShapedParagraph& paragraph)
{
    int32_t length = paragraph.end - paragraph.start;
    if (length > 0)
        paragraph.settings = settingsOf(m_string->attribute(kCTParagraphStyleAttributeName, NSUInteger(paragraph.start), nullptr));
    // Levels from ICU's bidi algorithm; a paragraph without right-to-left
    // characters skips it.
    CTWritingDirection direction = paragraph.settings.baseWritingDirection;
    UBiDiLevel requested = direction == kCTWritingDirectionRightToLeft ? 1 : direction == kCTWritingDirectionLeftToRight ? 0 : UBIDI_DEFAULT_LTR;
    std::vector<uint8_t> levels(size_t(std::max(length, 0)), requested == 1 ? 1 : 0);
    paragraph.baseLevel = requested == 1 ? 1 : 0;
    bool hasRightToLeft = requested == 1;
    for (int32_t i = paragraph.start; i < paragraph.end && !hasRightToLeft; ++i) {
        char16_t c = m_text[size_t(i)];
        hasRightToLeft = (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x200E && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDBFF);
    }
    if (hasRightToLeft && length > 0) {
        UBiDi* bidi = threadTools().bidi;
        UErrorCode status = U_ZERO_ERROR;
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(m_text.data() + paragraph.start), length, requested, nullptr, &status);
        if (U_SUCCESS(status)) {
            const UBiDiLevel* computed = ubidi_getLevels(bidi, &status);
            if (U_SUCCESS(status) && computed)
                std::copy(computed, computed + length, levels.begin());
            paragraph.baseLevel = ubidi_getParaLevel(bidi) & 1;
        }
    }

    // Items: split where the attributes, the level, the script or the face
    // that has the glyph change.
    int32_t index = paragraph.start;
    while (index < paragraph.end) {
        NSRange runRange;
        Ref<NSDictionary> attributes = m_string->attributesAtIndex(NSUInteger(index), &runRange);
        int32_t runEnd = std::min<int32_t>(int32_t(runRange.location + runRange.length), paragraph.end);
        auto* fontValue = dyn_cast<CTFont>(attributes->objectForKey(kCTFontAttributeName));
        Ref<CTFont> font = fontValue ? Ref<CTFont>(fontValue) : defaultFont();
        auto* delegate = dyn_cast<CTRunDelegate>(attributes->objectForKey(kCTRunDelegateAttributeName));
        auto* kern = dyn_cast<NSNumber>(attributes->objectForKey(kCTKernAttributeName));
        auto* ligature = dyn_cast<NSNumber>(attributes->objectForKey(kCTLigatureAttributeName));

        const CTFontDescription* previousChoice = nullptr;
        CTShapedItem* current = nullptr;
        for (int32_t i = index; i < runEnd;) {
            int32_t units = 1;
            uint32_t codePoint = codePointAt(m_text, i, runEnd, &units);
            uint8_t level = levels[size_t(i - paragraph.start)];
            UErrorCode status = U_ZERO_ERROR;
            uint32_t script = static_cast<uint32_t>(uscript_getScript(static_cast<UChar32>(codePoint), &status));
            if (script == USCRIPT_INHERITED)
                script = USCRIPT_COMMON;
            const CTFontDescription* choice = &font->fontDescription();
            if (!delegate) {
                if (continuesCluster(codePoint) && previousChoice)
                    choice = previousChoice;
                else if (!isLineBreakCharacter(char16_t(codePoint)) && codePoint >= 0x20) {
                    int32_t nextUnits = 0;
                    bool nextIsEmojiSelector = i + units < runEnd && codePointAt(m_text, i + units, runEnd, &nextUnits) == 0xFE0F;
                    bool prefersEmoji = (u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_EMOJI_PRESENTATION) || nextIsEmojiSelector) && !font->face().hasColorGlyphs();
                    if (prefersEmoji || !font->face().glyphForCodePoint(codePoint)) {
                        if (const CTFontDescription* fallback = CTFontRegistry::fallbackForCodePoint(font->face(), codePoint, prefersEmoji))
                            choice = fallback;
                    }
                }
            }
            // Characters common to all scripts join the item they are in.
            bool startsItem = !current || current->level != level || (script != USCRIPT_COMMON && current->script != USCRIPT_COMMON && script != current->script) || choice != previousChoice;
            if (startsItem) {
                m_items.emplace_back();
                current = &m_items.back();
                current->start = i;
                current->level = level;
                current->delegate = delegate;
                current->script = USCRIPT_COMMON;
                current->hasKern = kern != nullptr;
                current->kern = kern ? kern->floatValue() : 0;
                current->ligature = ligature ? ligature->intValue() : 1;
                if (choice == &font->fontDescription()) {
                    current->font = font;
                    current->attributes = attributes;
                } else {
                    current->font = make<CTFont>(NSString::stringWithUTF8String(choice->postScriptName), font->size(), font->matrix());
                    Ref<NSMutableDictionary> replaced = attributes->mutableCopy();
                    replaced->setObject(current->font, kCTFontAttributeName);
                    current->attributes = replaced;
                }
            }
            if (script != USCRIPT_COMMON)
                current->script = script;
            current->end = i + units;
            previousChoice = choice;
            i += units;
        }
        index = runEnd;
    }

    // Shape each item of the paragraph, then give tabs their room: to the
    // next stop measured from the paragraph's start.
    CGFloat tabInterval = paragraph.settings.defaultTabInterval > 0 ? paragraph.settings.defaultTabInterval : kDefaultTabInterval;
    double x = 0;
    for (auto& item : m_items) {
        if (item.start < paragraph.start || item.end > paragraph.end)
            continue;
        shapeItem(item, paragraph.start, paragraph.end, item.glyphs);
        for (auto& glyph : item.glyphs) {
            if (m_text[size_t(glyph.cluster)] == u'\t') {
                double stop = (std::floor(x / tabInterval) + 1) * tabInterval;
                glyph.advance = static_cast<float>(stop - x);
            }
            x += glyph.advance;
        }
    }
}

void CTShapedText::shapeItem(CTShapedItem& item, int32_t contextStart, int32_t contextEnd, std::vector<CTShapedGlyph>& out) const
{
    out.clear();
    int32_t length = item.end - item.start;
    if (length <= 0)
        return;
    if (item.delegate) {
        // Each character takes the delegate's width and draws nothing.
        float width = static_cast<float>(item.delegate->width());
        for (int32_t i = item.start; i < item.end; ++i) {
            if (m_text[size_t(i)] >= 0xDC00 && m_text[size_t(i)] <= 0xDFFF && i > item.start)
                continue;
            out.push_back({ 0, width, 0, 0, i, false, true });
        }
        return;
    }
    hb_buffer_t* buffer = threadTools().buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(m_text.data() + contextStart), contextEnd - contextStart,
        static_cast<unsigned int>(item.start - contextStart), length);
    bool isRightToLeft = item.level & 1;
    hb_buffer_set_direction(buffer, isRightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_script_t script = hb_script_from_string(uscript_getShortName(static_cast<UScriptCode>(item.script)), -1);
    hb_buffer_set_script(buffer, script == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : script);
    static hb_language_t const language = hb_language_from_string("en", -1);
    hb_buffer_set_language(buffer, language);
    hb_feature_t features[3];
    unsigned int featureCount = 0;
    if (item.hasKern && item.kern == 0)
        hb_feature_from_string("-kern", -1, &features[featureCount++]);
    if (item.ligature == 0) {
        hb_feature_from_string("-liga", -1, &features[featureCount++]);
        hb_feature_from_string("-clig", -1, &features[featureCount++]);
    } else if (item.ligature == 2)
        hb_feature_from_string("+dlig", -1, &features[featureCount++]);
    const CTFont& font = *item.font;
    hb_shape(font.face().hbFont(), buffer, features, featureCount);

    unsigned int count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    out.reserve(count);
    float scale = static_cast<float>(font.scale());
    for (unsigned int i = 0; i < count; ++i) {
        CTShapedGlyph glyph;
        glyph.glyph = infos[i].codepoint;
        glyph.cluster = static_cast<int32_t>(infos[i].cluster) + contextStart;
        glyph.advance = static_cast<float>(positions[i].x_advance) * scale;
        glyph.xOffset = static_cast<float>(positions[i].x_offset) * scale;
        glyph.yOffset = static_cast<float>(positions[i].y_offset) * scale;
        glyph.unsafeToBreak = hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK;
        char16_t c = m_text[size_t(glyph.cluster)];
        if (isLineBreakCharacter(c) || (c < 0x20 && c != u'\t')) {
            glyph.advance = 0;
            glyph.invisible = true;
        }
        if (c == u'\t')
            glyph.invisible = true;
        out.push_back(glyph);
    }
    if (isRightToLeft)
        std::reverse(out.begin(), out.end());
    // The kern attribute widens every cluster by its amount.
    if (item.hasKern && item.kern != 0) {
        for (size_t i = 0; i < out.size(); ++i) {
            if (i + 1 == out.size() || out[i + 1].cluster != out[i].cluster)
                out[i].advance += item.kern;
        }
    }
}

const CTShapedItem* CTShapedText::itemAt(int32_t index) const
{
    auto found = std::upper_bound(m_items.begin(), m_items.end(), index, [](int32_t value, const CTShapedItem& item) { return value < item.end; });
    return found == m_items.end() ? nullptr : &*found;
}

int32_t CTShapedText::trimmedEnd(int32_t start, int32_t end) const
{
    while (end > start && isTrailingSpace(m_text[size_t(end) - 1]))
        --end;
    return end;
}

int32_t CTShapedText::hardLineEnd(int32_t start) const
{
    auto found = std::upper_bound(m_breaks.begin(), m_breaks.end(), start);
    for (; found != m_breaks.end(); ++found) {
        if (m_isHardBreak[size_t(found - m_breaks.begin())])
            return *found;
    }
    return length();
}

int32_t CTShapedText::suggestLineBreak(int32_t start, double width, bool byCluster) const
{
    int32_t length = this->length();
    if (start < 0 || start >= length)
        return start < 0 ? 0 : length;
    int32_t hardEnd = hardLineEnd(start);
    auto fits = [&](int32_t end) { return this->width(start, trimmedEnd(start, end)) <= width + kFitTolerance; };
    if (!byCluster) {
        int32_t best = -1;
        for (auto it = std::upper_bound(m_breaks.begin(), m_breaks.end(), start); it != m_breaks.end() && *it <= hardEnd; ++it) {
            if (!fits(*it))
                break;
            best = *it;
        }
        if (best > start)
            return best;
    }
    // Clusters: as many as fit, at least one.
    int32_t best = -1;
    for (int32_t end = start + 1; end <= hardEnd; ++end) {
        if (!isClusterStart(end))
            continue;
        if (!fits(end))
            break;
        best = end;
    }
    if (best > start)
        return best;
    int32_t end = start + 1;
    while (end < hardEnd && !isClusterStart(end))
        ++end;
    return end;
}

// MARK: - Lines

static void reorderVisually(std::vector<Piece>& pieces)
{
    if (pieces.empty())
        return;
    uint8_t highest = 0;
    uint8_t lowestOdd = 255;
    for (const auto& piece : pieces) {
        highest = std::max(highest, piece.level);
        if (piece.level & 1)
            lowestOdd = std::min(lowestOdd, piece.level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t i = 0; i < pieces.size();) {
            if (pieces[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < pieces.size() && pieces[j].level >= level)
                ++j;
            std::reverse(pieces.begin() + long(i), pieces.begin() + long(j));
            i = j;
        }
    }
}

Ref<CTLine> CTShapedText::createLine(int32_t start, int32_t end) const
{
    return createLine(start, end, end, end, nullptr);
}

Ref<CTLine> CTShapedText::createLine(int32_t start, int32_t cut, int32_t resume, int32_t end, CTLine* token) const
{
    Ref<CTLine> line = make<CTLine>();
    line->source = shared_from_this();
    int32_t length = this->length();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    cut = std::clamp(cut, start, end);
    resume = std::clamp(resume, cut, end);
    line->stringRange = CFRangeMake(start, end - start);
    const CTShapedParagraph& paragraph = paragraphAt(start);
    line->isRightToLeft = paragraph.baseLevel & 1;

    // Trailing white space takes the paragraph's level (bidi rule L1).
    int32_t lastEnd = resume < end ? end : cut;
    int32_t trailingStart = token ? lastEnd : trimmedEnd(start, lastEnd);
    if (resume < end)
        trailingStart = std::max(trailingStart, resume);
    std::vector<Piece> pieces;
    auto addRange = [&](int32_t from, int32_t to) {
        for (int32_t position = from; position < to;) {
            const CTShapedItem* item = itemAt(position);
            if (!item)
                break;
            int32_t pieceEnd = std::min(item->end, to);
            for (int32_t splitAt : { trailingStart }) {
                if (splitAt > position && splitAt < pieceEnd)
                    pieceEnd = splitAt;
            }
            Piece piece;
            piece.item = item;
            piece.start = position;
            piece.end = pieceEnd;
            piece.level = position >= trailingStart ? paragraph.baseLevel : item->level;
            auto first = std::lower_bound(item->glyphs.begin(), item->glyphs.end(), position, [](const CTShapedGlyph& glyph, int32_t value) { return glyph.cluster < value; });
            auto last = std::lower_bound(first, item->glyphs.end(), pieceEnd, [](const CTShapedGlyph& glyph, int32_t value) { return glyph.cluster < value; });
            bool cutsUnsafely = (position > item->start && first != item->glyphs.end() && first->unsafeToBreak)
                || (pieceEnd < item->end && last != item->glyphs.end() && last->unsafeToBreak);
            if (cutsUnsafely) {
                // HarfBuzz says the glyphs change when cut here: shape the
                // piece again on its own.
                CTShapedItem part = *item;
                part.start = position;
                part.end = pieceEnd;
                shapeItem(part, position, pieceEnd, piece.glyphs);
            } else
                piece.glyphs.assign(first, last);
            pieces.push_back(std::move(piece));
            position = pieceEnd;
        }
    };
    addRange(start, cut);
    if (token) {
        double tokenX = 0;
        for (NSObject* object : *token->runs) {
            Piece piece;
            piece.tokenRun = cast<CTRun>(object);
            piece.tokenOrigin = tokenX;
            tokenX += piece.tokenRun->width;
            piece.start = piece.end = cut;
            piece.level = paragraph.baseLevel;
            pieces.push_back(std::move(piece));
        }
    }
    addRange(resume, end);
    reorderVisually(pieces);

    Ref<NSMutableArray> runs = NSMutableArray::array();
    double x = 0;
    for (const auto& piece : pieces) {
        Ref<CTRun> run = make<CTRun>();
        if (piece.tokenRun) {
            const CTRun& tokenRun = *piece.tokenRun;
            run->attributes = tokenRun.attributes;
            run->font = tokenRun.font;
            run->delegate = tokenRun.delegate;
            run->status = tokenRun.status;
            run->glyphs = tokenRun.glyphs;
            run->advances = tokenRun.advances;
            run->isInvisible = tokenRun.isInvisible;
            run->ascent = tokenRun.ascent;
            run->descent = tokenRun.descent;
            run->leading = tokenRun.leading;
            run->stringRange = CFRangeMake(cut, resume - cut);
            run->stringIndices.assign(tokenRun.glyphs.size(), cut);
            for (size_t i = 0; i < tokenRun.glyphs.size(); ++i)
                run->positions.push_back(CGPointMake(static_cast<CGFloat>(x + tokenRun.positions[i].x - piece.tokenOrigin), tokenRun.positions[i].y));
            double width = tokenRun.width;
            run->width = static_cast<CGFloat>(width);
            x += width;
            runs->addObject(run);
            continue;
        }
        const CTShapedItem& item = *piece.item;
        run->attributes = item.attributes;
        run->font = item.font;
        run->delegate = item.delegate;
        bool isRightToLeft = piece.level & 1;
        run->status = isRightToLeft ? kCTRunStatusRightToLeft : kCTRunStatusNoStatus;
        run->stringRange = CFRangeMake(piece.start, piece.end - piece.start);
        if (item.delegate) {
            run->ascent = item.delegate->ascent();
            run->descent = item.delegate->descent();
        } else {
            run->ascent = CTFontGetAscent(item.font.get());
            run->descent = CTFontGetDescent(item.font.get());
            run->leading = CTFontGetLeading(item.font.get());
        }
        size_t count = piece.glyphs.size();
        run->glyphs.reserve(count);
        run->positions.reserve(count);
        run->advances.reserve(count);
        run->stringIndices.reserve(count);
        run->isInvisible.reserve(count);
        double runStart = x;
        for (size_t k = 0; k < count; ++k) {
            const CTShapedGlyph& glyph = piece.glyphs[isRightToLeft ? count - 1 - k : k];
            run->glyphs.push_back(static_cast<CGGlyph>(glyph.glyph));
            run->positions.push_back(CGPointMake(static_cast<CGFloat>(x + glyph.xOffset), glyph.yOffset));
            run->advances.push_back(CGSizeMake(glyph.advance, 0));
            run->stringIndices.push_back(glyph.cluster);
            run->isInvisible.push_back(glyph.invisible);
            x += glyph.advance;
        }
        run->width = static_cast<CGFloat>(x - runStart);
        runs->addObject(run);
    }

    double trailing = 0;
    if (!token && resume >= end)
        trailing = width(trimmedEnd(start, cut), cut);
    CGFloat ascent = 0, descent = 0, leading = 0;
    CFIndex glyphCount = 0;
    for (NSObject* object : *runs) {
        auto* run = cast<CTRun>(object);
        ascent = std::max(ascent, run->ascent);
        descent = std::max(descent, run->descent);
        leading = std::max(leading, run->leading);
        glyphCount += CFIndex(run->glyphs.size());
    }
    if (!runs->count() && length) {
        // An empty line still has the height of the font there.
        auto* font = dyn_cast<CTFont>(attributesAt(start)->objectForKey(kCTFontAttributeName));
        Ref<CTFont> metricsFont = font ? Ref<CTFont>(font) : defaultFont();
        ascent = CTFontGetAscent(metricsFont.get());
        descent = CTFontGetDescent(metricsFont.get());
        leading = CTFontGetLeading(metricsFont.get());
    }
    line->runs = runs;
    line->width = x;
    line->trailingWhitespaceWidth = trailing;
    line->ascent = ascent;
    line->descent = descent;
    line->leading = leading;
    line->glyphCount = glyphCount;
    return line;
}

Ref<CTLine> CTCreateEllipsisToken(NSDictionary* attributes)
{
    static const char16_t kEllipsis = 0x2026;
    Ref<NSAttributedString> token = NSAttributedString::create(NSString::stringWithCharacters(&kEllipsis, 1), attributes);
    return CTLineCreateWithAttributedString(token.get());
}

Ref<CTLine> CTTruncateLine(const CTShapedText& shaped, CTLine* line, double width, CTLineTruncationType type, CTLine* token)
{
    double tokenWidth = token ? token->width : 0;
    if (line->width <= width + kFitTolerance)
        return line;
    if (tokenWidth > width + kFitTolerance)
        return nullptr;
    int32_t start = int32_t(line->stringRange.location);
    int32_t end = start + int32_t(line->stringRange.length);
    // Hard line breaks at the end do not count as kept text.
    int32_t contentEnd = end;
    while (contentEnd > start && isLineBreakCharacter(shaped.text()[size_t(contentEnd) - 1]))
        --contentEnd;
    double room = width - tokenWidth;
    auto prefixEnd = [&](double budget) {
        int32_t best = start;
        for (int32_t i = start + 1; i <= contentEnd; ++i) {
            if (!shaped.isClusterStart(i))
                continue;
            if (shaped.width(start, shaped.trimmedEnd(start, i)) > budget + kFitTolerance)
                break;
            best = i;
        }
        return shaped.trimmedEnd(start, best);
    };
    auto suffixStart = [&](double budget) {
        int32_t best = contentEnd;
        for (int32_t i = contentEnd - 1; i >= start; --i) {
            if (!shaped.isClusterStart(i))
                continue;
            int32_t from = i;
            while (from < contentEnd && isTrailingSpace(shaped.text()[size_t(from)]))
                ++from;
            if (shaped.width(from, contentEnd) > budget + kFitTolerance)
                break;
            best = from;
        }
        return best;
    };
    auto cutLine = [&](double budget) {
        switch (type) {
        case kCTLineTruncationStart: {
            int32_t from = suffixStart(budget);
            return shaped.createLine(start, start, from, contentEnd, token);
        }
        case kCTLineTruncationMiddle: {
            int32_t cut = prefixEnd(budget / 2);
            double used = shaped.width(start, cut);
            int32_t from = suffixStart(budget - used);
            if (from < cut)
                from = cut;
            return shaped.createLine(start, cut, from, contentEnd, token);
        }
        case kCTLineTruncationEnd:
            break;
        }
        int32_t cut = prefixEnd(budget);
        return shaped.createLine(start, cut, end, end, token);
    };
    // Shaped again at the cut, the kept text may grow (a joining letter
    // takes its final form): then it gives up room until the line fits.
    Ref<CTLine> result = cutLine(room);
    for (int attempt = 0; attempt < 16 && result->width > width + kFitTolerance && room > 0; ++attempt) {
        // At least a point a step, so that a cluster goes.
        room = std::max(0.0, room - std::max(1.0, result->width - width));
        result = cutLine(room);
    }
    return result;
}

// MARK: - Frames

namespace {

// The path as closed polygons, curves flattened.
using Polygon = std::vector<CGPoint>;

std::vector<Polygon> flatten(CGPathRef path)
{
    std::vector<Polygon> polygons;
    CGPoint current = CGPointZero;
    CGPathApply(path, [&](const CGPathElement* element) {
        const CGPoint* p = element->points;
        switch (element->type) {
        case kCGPathElementMoveToPoint:
            polygons.push_back({ p[0] });
            current = p[0];
            break;
        case kCGPathElementAddLineToPoint:
            if (polygons.empty())
                polygons.push_back({ current });
            polygons.back().push_back(p[0]);
            current = p[0];
            break;
        case kCGPathElementAddQuadCurveToPoint:
        case kCGPathElementAddCurveToPoint: {
            if (polygons.empty())
                polygons.push_back({ current });
            bool isQuad = element->type == kCGPathElementAddQuadCurveToPoint;
            CGPoint c1 = p[0], c2 = isQuad ? p[0] : p[1], to = isQuad ? p[1] : p[2];
            for (int step = 1; step <= 8; ++step) {
                double t = step / 8.0, u = 1 - t;
                double x = u * u * u * current.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * to.x;
                double y = u * u * u * current.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * to.y;
                polygons.back().push_back(CGPointMake(static_cast<CGFloat>(x), static_cast<CGFloat>(y)));
            }
            current = to;
            break;
        }
        case kCGPathElementCloseSubpath:
            break;
        }
    });
    return polygons;
}

using Span = std::pair<double, double>;

// The even-odd inside of the polygons along the horizontal at y.
std::vector<Span> spansAt(const std::vector<Polygon>& polygons, double y)
{
    std::vector<double> crossings;
    for (const auto& polygon : polygons) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            CGPoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
                crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        spans.push_back({ crossings[i], crossings[i + 1] });
    return spans;
}

std::vector<Span> intersect(const std::vector<Span>& a, const std::vector<Span>& b)
{
    std::vector<Span> result;
    for (const auto& x : a) {
        for (const auto& y : b) {
            double from = std::max(x.first, y.first), to = std::min(x.second, y.second);
            if (to > from)
                result.push_back({ from, to });
        }
    }
    return result;
}

bool isRectangle(CGPathRef path)
{
    CGRect box = CGPathGetBoundingBox(path);
    Ref<CGPath> rectangle = CGPathCreateWithRect(box, nullptr);
    return CGPathEqualToPath(path, rectangle.get());
}

struct FrameLine {
    Ref<CTLine> line;
    CGPoint origin; // relative to the box's bottom-left corner
    CTFrame::LineBox box;
    double textWidth;
};

struct FrameLayout {
    std::vector<FrameLine> lines;
    int32_t end { 0 };
    double height { 0 };
    double width { 0 };
};

}

static FrameLayout layOut(const CTShapedText& shaped, int32_t start, int32_t end, CGRect box, const std::vector<Polygon>* polygons, bool unboundedHeight)
{
    FrameLayout layout;
    layout.end = start;
    double top = 0; // distance below the box's top
    bool isFirst = true;
    int32_t index = start;
    int guard = 0;
    while (index < end && guard++ < 100000) {
        const CTShapedParagraph& paragraph = shaped.paragraphAt(index);
        const CTParagraphSettings& settings = paragraph.settings;
        bool startsParagraph = index == paragraph.start;
        double lineTop = top + (startsParagraph && !isFirst ? settings.paragraphSpacingBefore : 0);

        double left = box.origin.x, right = box.origin.x + box.size.width;
        if (polygons) {
            // The widest span inside the path across the line's band, the
            // band's height guessed from the font at the index.
            Ref<NSDictionary> attributes = shaped.attributesAt(index);
            auto* font = dyn_cast<CTFont>(attributes->objectForKey(kCTFontAttributeName));
            Ref<CTFont> bandFont = font ? Ref<CTFont>(font) : defaultFont();
            double band = CTFontGetAscent(bandFont.get()) + CTFontGetDescent(bandFont.get());
            double y0 = box.origin.y + box.size.height - lineTop;
            std::vector<Span> spans = intersect(intersect(spansAt(*polygons, y0 - 0.01), spansAt(*polygons, y0 - band / 2)), spansAt(*polygons, y0 - band + 0.01));
            if (spans.empty()) {
                top = lineTop + 1;
                if (top > box.size.height)
                    break;
                continue;
            }
            auto widest = std::max_element(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.second - a.first < b.second - b.first; });
            left = widest->first;
            right = widest->second;
        }
        double indent = startsParagraph ? settings.firstLineHeadIndent : settings.headIndent;
        double lineStart = left + indent;
        double lineEnd = settings.tailIndent > 0 ? left + settings.tailIndent : right + settings.tailIndent;
        double available = std::max(0.0, lineEnd - lineStart);

        CTLineBreakMode mode = settings.lineBreakMode;
        bool wraps = mode == kCTLineBreakByWordWrapping || mode == kCTLineBreakByCharWrapping;
        int32_t lineEndIndex = wraps ? shaped.suggestLineBreak(index, available, mode == kCTLineBreakByCharWrapping) : shaped.hardLineEnd(index);
        lineEndIndex = std::min(lineEndIndex, end);
        Ref<CTLine> line = shaped.createLine(index, lineEndIndex);
        if (!wraps && mode != kCTLineBreakByClipping && line->width - line->trailingWhitespaceWidth > available + kFitTolerance) {
            CTLineTruncationType type = mode == kCTLineBreakByTruncatingHead ? kCTLineTruncationStart : mode == kCTLineBreakByTruncatingMiddle ? kCTLineTruncationMiddle : kCTLineTruncationEnd;
            int32_t tokenIndex = type == kCTLineTruncationStart ? index : std::max(index, lineEndIndex - 1);
            Ref<CTLine> token = CTCreateEllipsisToken(shaped.attributesAt(tokenIndex).get());
            if (Ref<CTLine> truncated = CTTruncateLine(shaped, line.get(), available, type, token.get()))
                line = truncated;
        }

        double natural = double(line->ascent) + line->descent;
        double height = natural;
        if (settings.lineHeightMultiple > 0)
            height *= settings.lineHeightMultiple;
        if (settings.minimumLineHeight > 0)
            height = std::max(height, double(settings.minimumLineHeight));
        if (settings.maximumLineHeight > 0)
            height = std::min(height, double(settings.maximumLineHeight));
        double ascent = line->ascent + (height - natural);
        if (!unboundedHeight && lineTop + height > box.size.height + kFitTolerance)
            break;

        bool endsParagraph = lineEndIndex >= paragraph.contentEnd;
        double textWidth = line->width - line->trailingWhitespaceWidth;
        double offset = 0;
        CTTextAlignment alignment = settings.alignment;
        if (alignment == kCTTextAlignmentNatural)
            alignment = paragraph.baseLevel & 1 ? kCTTextAlignmentRight : kCTTextAlignmentLeft;
        if (alignment == kCTTextAlignmentJustified && !endsParagraph) {
            if (Ref<CTLine> justified = CTLineCreateJustifiedLine(line.get(), 1, available + line->trailingWhitespaceWidth))
                line = justified;
        } else if (alignment == kCTTextAlignmentRight)
            offset = available - textWidth;
        else if (alignment == kCTTextAlignmentCenter)
            offset = (available - textWidth) / 2;
        if (alignment == kCTTextAlignmentJustified && endsParagraph && (paragraph.baseLevel & 1))
            offset = available - textWidth;

        FrameLine placed;
        placed.line = line;
        placed.origin = CGPointMake(static_cast<CGFloat>(lineStart + offset - box.origin.x), static_cast<CGFloat>(box.size.height - lineTop - ascent));
        placed.box = { lineTop, height, lineTop + ascent };
        placed.textWidth = indent + textWidth;
        layout.lines.push_back(placed);
        layout.height = lineTop + height;
        layout.width = std::max(layout.width, placed.textWidth);
        layout.end = lineEndIndex;

        double gap = line->leading + settings.lineSpacingAdjustment;
        gap = std::max(gap, double(settings.minimumLineSpacing));
        if (settings.maximumLineSpacing > 0)
            gap = std::min(gap, double(settings.maximumLineSpacing));
        gap += settings.lineSpacing;
        top = lineTop + height + gap + (endsParagraph ? settings.paragraphSpacing : 0);
        index = lineEndIndex;
        isFirst = false;
    }
    return layout;
}

Ref<CTFrame> CTShapedText::createFrame(int32_t start, int32_t end, CGPathRef path) const
{
    Ref<CTFrame> frame = make<CTFrame>();
    frame->path = CGPathCreateCopy(path);
    frame->stringRange = CFRangeMake(start, end - start);
    CGRect box = CGPathGetBoundingBox(path);
    std::vector<Polygon> polygons;
    bool rectangular = isRectangle(path);
    if (!rectangular)
        polygons = flatten(path);
    FrameLayout layout = CGRectIsNull(box) ? FrameLayout { { }, start, 0, 0 } : layOut(*this, start, end, box, rectangular ? nullptr : &polygons, false);
    Ref<NSMutableArray> lines = NSMutableArray::array();
    for (const auto& placed : layout.lines) {
        lines->addObject(placed.line);
        frame->origins.push_back(placed.origin);
        frame->lineBoxes.push_back(placed.box);
    }
    frame->lines = lines;
    frame->visibleRange = CFRangeMake(start, layout.end - start);
    return frame;
}

CGSize CTShapedText::suggestFrameSize(int32_t start, int32_t end, CGSize constraints, int32_t* fitEnd) const
{
    bool unbounded = constraints.height >= CGFLOAT_MAX;
    CGRect box = CGRectMake(0, 0, constraints.width, unbounded ? 0 : constraints.height);
    FrameLayout layout = layOut(*this, start, end, box, nullptr, unbounded);
    if (fitEnd)
        *fitEnd = layout.end;
    return CGSizeMake(static_cast<CGFloat>(layout.width), static_cast<CGFloat>(layout.height));
}
