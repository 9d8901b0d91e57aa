// HVCallPath.h: call paths, chains of string, class and selector segments
// naming where a piece of work was asked for. Segments are immutable once
// made and may be shared across threads; a child holds its parent.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>
#include <ObjC/Selector.h>

class NSString;

class HVCallPath {
    OBJC_PROTOCOL(HVCallPath, NSObjectProtocol)
public:
    virtual ~HVCallPath() = default;
    // The segments joined with "/" from the root down.
    virtual Ref<NSString> computeCallPath() const = 0;
};

class HVCallPathSegmentHolderBase : public NSObject, public HVCallPath {
    OBJC_CLASS(HVCallPathSegmentHolderBase, NSObject, HVCallPath)
public:
    explicit HVCallPathSegmentHolderBase(Id<HVCallPath> parent);
    ~HVCallPathSegmentHolderBase() override;

    const Id<HVCallPath>& parent() const { return m_parent; }

    // Subclasses give their segment; the base class has none (fatal).
    virtual Ref<NSString> segmentString() const;
    Ref<NSString> computeCallPath() const override;

    // Equal to any call path with the same text; the hash follows the text.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;

private:
    Id<HVCallPath> m_parent;
};

class HVCallPathStringHolder : public HVCallPathSegmentHolderBase {
    OBJC_CLASS(HVCallPathStringHolder, HVCallPathSegmentHolderBase)
public:
    HVCallPathStringHolder(NSString* string, Id<HVCallPath> parent);
    ~HVCallPathStringHolder() override;

    NSString* str() const { return m_str.get(); }
    Ref<NSString> segmentString() const override;

private:
    Ref<NSString> m_str;
};

class HVCallPathClassHolder : public HVCallPathSegmentHolderBase {
    OBJC_CLASS(HVCallPathClassHolder, HVCallPathSegmentHolderBase)
public:
    HVCallPathClassHolder(Class clz, Id<HVCallPath> parent);
    ~HVCallPathClassHolder() override;

    Class clz() const { return m_clz; }
    Ref<NSString> segmentString() const override;

private:
    Class m_clz { nullptr };
};

class HVCallPathSelectorHolder : public HVCallPathSegmentHolderBase {
    OBJC_CLASS(HVCallPathSelectorHolder, HVCallPathSegmentHolderBase)
public:
    HVCallPathSelectorHolder(SEL selector, Id<HVCallPath> parent);
    ~HVCallPathSelectorHolder() override;

    SEL selector() const { return m_selector; }
    Ref<NSString> segmentString() const override;

private:
    SEL m_selector;
};

// Factories for new segments.
class HVCallPathHelper : public NSObject {
    OBJC_CLASS(HVCallPathHelper, NSObject)
public:
    // A nil name is reported (non-fatal) and still makes a segment.
    static Ref<HVCallPathStringHolder> createWithString(NSString* name);
    static Ref<HVCallPathStringHolder> createWithString(NSString* name, Id<HVCallPath> parent);
    // The default stands in for a nil name.
    static Ref<HVCallPathStringHolder> createWithStringWithDefault(NSString* name, NSString* defaultName);
    static Ref<HVCallPathStringHolder> createWithStringWithDefault(NSString* name, NSString* defaultName, Id<HVCallPath> parent);
    // A class segment of the object's class, or of the class itself.
    static Ref<HVCallPathClassHolder> createWithSelf(const NSObject* object);
    static Ref<HVCallPathClassHolder> createWithSelf(Class cls);
    static Ref<HVCallPathClassHolder> createWithSelf(const NSObject* object, Id<HVCallPath> parent);
    static Ref<HVCallPathClassHolder> createWithSelf(Class cls, Id<HVCallPath> parent);
    static Ref<HVCallPathSelectorHolder> createWithSelector(SEL selector, Id<HVCallPath> parent);
    // A selector segment under the object's class segment.
    static Ref<HVCallPathSelectorHolder> createWithSelf(const NSObject* object, SEL selector);
    static Ref<HVCallPathSelectorHolder> createWithSelf(Class cls, SEL selector);
};

// Reads the nearest selector or class segment, walking towards the root.
class HVCallPathExtractor : public NSObject {
    OBJC_CLASS(HVCallPathExtractor, NSObject)
public:
    // A null selector when there is none.
    static SEL extractFirstSelectorFromCallPath(const Id<HVCallPath>& callPath);
    // Nil when there is none.
    static Class extractFirstClassFromCallPath(const Id<HVCallPath>& callPath);
};
