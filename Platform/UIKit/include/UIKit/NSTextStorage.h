// NSTextStorage.h: the text of the text system, a mutable attributed string
// that tells its layout managers when it changes. Edits between
// beginEditing and endEditing are told once, at the end. One thread at a
// time, with its layout managers.
#pragma once

#include <Foundation/NSMutableAttributedString.h>

#include <vector>

class NSLayoutManager;

class NSTextStorage : public NSMutableAttributedString {
    OBJC_CLASS(NSTextStorage, NSMutableAttributedString)
public:
    // Empty, or the characters and attributes of `string`.
    NSTextStorage();
    explicit NSTextStorage(const NSAttributedString* string);
    ~NSTextStorage() override;

    Ref<NSString> string() const override;
    Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const override;
    NSUInteger length() const override;
    void replaceCharactersInRange(NSRange range, NSString* string) override;
    void setAttributes(NSDictionary* attributes, NSRange range) override;
    using NSMutableAttributedString::replaceCharactersInRange;
    void beginEditing() override;
    void endEditing() override;

    // The storage keeps its layout managers; each knows its storage.
    void addLayoutManager(NSLayoutManager* layoutManager);
    void removeLayoutManager(NSLayoutManager* layoutManager);
    std::vector<Ref<NSLayoutManager>> layoutManagers() const;

private:
    void edited();

    Ref<NSMutableAttributedString> m_contents;
    std::vector<Ref<NSLayoutManager>> m_layoutManagers;
    int m_editingDepth { 0 };
    bool m_wasEdited { false };
};
