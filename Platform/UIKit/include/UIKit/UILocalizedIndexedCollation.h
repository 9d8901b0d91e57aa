// UILocalizedIndexedCollation.h: section titles, a side index and a sort
// order for indexed lists (contacts, friends) in the application's
// language.
//
// Sections are the language's index letters (ICU's alphabetic index), then
// the Latin letters when the language writes in another script, then "#"
// for everything else: digits, symbols, other scripts and empty strings.
// German: A to Z and "#" (Ä is sorted under A); Russian: А to Я, A to Z,
// "#"; Chinese: A to Z by pinyin, "#"; Korean: ㄱ to ㅎ, A to Z, "#".
//
// Immutable once made; may be used from any thread.
#pragma once

#include <ObjC/NSObject.h>
#include <ObjC/Selector.h>

#include <memory>

class NSArray;
class NSLocale;
class NSString;

class UILocalizedIndexedCollation : public NSObject {
    OBJC_CLASS(UILocalizedIndexedCollation, NSObject)
public:
    // The collation of the language the application runs in: the main
    // bundle's first preferred localization, else the current locale. The
    // same object while that language stays the same.
    static Ref<UILocalizedIndexedCollation> currentCollation();

    // The collation of the locale's language; nil is the root locale.
    explicit UILocalizedIndexedCollation(NSLocale* locale);
    ~UILocalizedIndexedCollation() override;

    Ref<NSArray> sectionTitles() const;
    // The same titles as sectionTitles.
    Ref<NSArray> sectionIndexTitles() const;
    // The section of a side-index title; a position out of the index raises
    // NSRangeException.
    NSInteger sectionForSectionIndexTitleAtIndex(NSInteger indexTitleIndex) const;
    // sectionForObject:collationStringSelector: sends `selector` through the
    // object's method table for its collation string. A nil object, or an
    // answer that is nil, empty or not a string, lands in "#"; a selector the
    // object does not answer raises NSInvalidArgumentException.
    NSInteger sectionForObject(NSObject* object, SEL selector) const;
    // sortedArrayFromArray:collationStringSelector: the objects in the
    // language's collation order of their strings (missing strings as
    // empty ones); equal strings keep their order. Nil gives an empty array.
    Ref<NSArray> sortedArrayFromArray(NSArray* array, SEL selector) const;

private:
    struct Index;

    NSInteger otherSection() const;

    // The locale it was made for ("de", "zh_Hans").
    Ref<NSString> m_localeIdentifier;
    Ref<NSArray> m_sectionTitles;
    // ICU's index and collator; null when ICU could not make them.
    std::unique_ptr<Index> m_index;
};
