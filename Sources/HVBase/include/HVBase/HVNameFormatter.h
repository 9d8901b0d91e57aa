// HVNameFormatter.h: display names composed from their parts in the
// address book's order (its sort ordering and composite name format, as
// HVUserDefaultsCache keeps them). No state; any thread.
#pragma once

#include <AddressBook/ABPerson.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSRange.h>
#include <ObjC/Id.h>
#include <ObjC/NSObject.h>

class CTFont;
class NSAttributedString;
class NSMutableAttributedString;
class NSString;
class UIFont;

class HVUserName {
    OBJC_PROTOCOL(HVUserName, NSObjectProtocol)
public:
    virtual ~HVUserName() = default;
    virtual Ref<NSString> firstName() const = 0;
    virtual Ref<NSString> lastName() const = 0;
    virtual Ref<NSString> fullName() const = 0;
    // Optional; a name that does not implement it has no middle name.
    virtual Ref<NSString> middleName() const { return nullptr; }
};

class HVNameFormatter : public NSObject {
    OBJC_CLASS(HVNameFormatter, NSObject)
public:
    // The display name, or nil; the ranges (UTF-16 units) of the first and
    // last name in it go to the out pointers that are given.
    static Ref<NSString> stringWithNameFormat(ABPersonCompositeNameFormat nameFormat, const Id<HVUserName>& name, NSRange* firstNameRangeOut, NSRange* lastNameRangeOut);
    // "" for names in scripts written without spaces, else " ".
    static Ref<NSString> separatorForFullName(NSString* fullName);

    // A new mutable attributed string of the text with the font
    // (kCTFontAttributeName) over all of it; nil for a nil text or font.
    static Ref<NSMutableAttributedString> stringWithText(NSString* text, CTFont* fontRef);
    // The display name in the font; when boldSortedNameComponent is set, the
    // part the list sorts by (the first name for kABPersonSortByFirstName,
    // the last for kABPersonSortByLastName) is in the bold font. Nil when
    // the font is null or there is no display name; without a bold font
    // nothing is bold.
    static Ref<NSAttributedString> stringWithSortOrder(ABPersonSortOrdering sortOrder, ABPersonCompositeNameFormat nameFormat, const Id<HVUserName>& name,
        CTFont* fontRef, CTFont* boldFontRef, bool boldSortedNameComponent);
    // The same with interface fonts, each made a text-system font of the
    // same name and size; nil unless both are given.
    static Ref<NSAttributedString> stringWithSortOrder(ABPersonSortOrdering sortOrder, ABPersonCompositeNameFormat nameFormat, const Id<HVUserName>& name,
        UIFont* font, UIFont* boldFont, bool boldSortedNameComponent);
};
