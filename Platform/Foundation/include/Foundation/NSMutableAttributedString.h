// NSMutableAttributedString.h: an attributed string that can be edited.
//
// Subclasses implement the two primitives, replaceCharactersInRange(range,
// string) and setAttributes(attributes, range); the other edits are built on
// them. create() makes the platform's concrete class. Out-of-bounds indexes
// and ranges raise NSRangeException, nil strings, names and values
// NSInvalidArgumentException. Not thread-safe: one thread at a time.
#pragma once

#include <Foundation/NSAttributedString.h>

class NSMutableAttributedString : public NSAttributedString {
    OBJC_CLASS(NSMutableAttributedString, NSAttributedString)
public:
    static Ref<NSMutableAttributedString> create(NSString* string, NSDictionary* attributes = nullptr);
    static Ref<NSMutableAttributedString> create(const NSAttributedString* attributedString);

    // MARK: Primitives
    // The new characters take the attributes of the first replaced one; when
    // nothing is replaced, those of the character before, else of the one
    // after; in an empty string, none.
    virtual void replaceCharactersInRange(NSRange range, NSString* string) = 0;
    // Replaces all attributes over the range (nil: none).
    virtual void setAttributes(NSDictionary* attributes, NSRange range) = 0;

    // MARK: Derived edits
    void addAttribute(NSString* name, NSObject* value, NSRange range);
    void addAttributes(NSDictionary* attributes, NSRange range);
    void removeAttribute(NSString* name, NSRange range);
    // The characters and attributes of `attributedString` replace the range.
    void replaceCharactersInRange(NSRange range, NSAttributedString* attributedString);
    void insertAttributedString(NSAttributedString* attributedString, NSUInteger index);
    void appendAttributedString(NSAttributedString* attributedString);
    void deleteCharactersInRange(NSRange range);
    void setAttributedString(NSAttributedString* attributedString);

    // Bracket a group of edits for subclasses that batch work (text
    // storage); the concrete class applies each edit at once.
    virtual void beginEditing() { }
    virtual void endEditing() { }

protected:
    NSMutableAttributedString() = default;
    ~NSMutableAttributedString() override;
};
