// HVCallPath.cpp: call path segments, their factories and the extractor.
#include <HVBase/HVCallPath.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVCallPathSegmentHolderBase)
OBJC_REGISTER_CLASS(HVCallPathStringHolder)
OBJC_REGISTER_CLASS(HVCallPathClassHolder)
OBJC_REGISTER_CLASS(HVCallPathSelectorHolder)
OBJC_REGISTER_CLASS(HVCallPathHelper)
OBJC_REGISTER_CLASS(HVCallPathExtractor)

HVCallPathSegmentHolderBase::HVCallPathSegmentHolderBase(Id<HVCallPath> parent)
    : m_parent(std::move(parent))
{
}

HVCallPathSegmentHolderBase::~HVCallPathSegmentHolderBase() = default;

Ref<NSString> HVCallPathSegmentHolderBase::segmentString() const
{
    HVFatalFailAssert("Must override segmentString is derived class");
}

Ref<NSString> HVCallPathSegmentHolderBase::computeCallPath() const
{
    if (!m_parent)
        return segmentString();
    return NSString::stringWithFormat("%@/%@", m_parent->computeCallPath(), segmentString());
}

bool HVCallPathSegmentHolderBase::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* path = dyn_cast<HVCallPath>(other);
    if (!path)
        return false;
    Ref<NSString> mine = computeCallPath();
    Ref<NSString> theirs = path->computeCallPath();
    if (!mine || !theirs)
        return !mine && !theirs;
    return mine->isEqualToString(theirs);
}

NSUInteger HVCallPathSegmentHolderBase::hash() const
{
    Ref<NSString> path = computeCallPath();
    return path ? path->hash() : 0;
}

Ref<NSString> HVCallPathSegmentHolderBase::description() const
{
    Ref<NSString> path = computeCallPath();
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(path.get(), NSSTR("path")));
}

HVCallPathStringHolder::HVCallPathStringHolder(NSString* string, Id<HVCallPath> parent)
    : HVCallPathSegmentHolderBase(std::move(parent))
    , m_str(string)
{
}

HVCallPathStringHolder::~HVCallPathStringHolder() = default;

Ref<NSString> HVCallPathStringHolder::segmentString() const { return m_str; }

HVCallPathClassHolder::HVCallPathClassHolder(Class clz, Id<HVCallPath> parent)
    : HVCallPathSegmentHolderBase(std::move(parent))
    , m_clz(clz)
{
}

HVCallPathClassHolder::~HVCallPathClassHolder() = default;

Ref<NSString> HVCallPathClassHolder::segmentString() const { return NSStringFromClass(m_clz); }

HVCallPathSelectorHolder::HVCallPathSelectorHolder(SEL selector, Id<HVCallPath> parent)
    : HVCallPathSegmentHolderBase(std::move(parent))
    , m_selector(selector)
{
}

HVCallPathSelectorHolder::~HVCallPathSelectorHolder() = default;

Ref<NSString> HVCallPathSelectorHolder::segmentString() const { return NSStringFromSelector(m_selector); }

Ref<HVCallPathStringHolder> HVCallPathHelper::createWithString(NSString* name)
{
    return createWithString(name, nullptr);
}

Ref<HVCallPathStringHolder> HVCallPathHelper::createWithString(NSString* name, Id<HVCallPath> parent)
{
    HVAssert(name, "name can't be nil");
    return make<HVCallPathStringHolder>(name, std::move(parent));
}

Ref<HVCallPathStringHolder> HVCallPathHelper::createWithStringWithDefault(NSString* name, NSString* defaultName)
{
    return createWithString(name ? name : defaultName);
}

Ref<HVCallPathStringHolder> HVCallPathHelper::createWithStringWithDefault(NSString* name, NSString* defaultName, Id<HVCallPath> parent)
{
    return createWithString(name ? name : defaultName, std::move(parent));
}

Ref<HVCallPathClassHolder> HVCallPathHelper::createWithSelf(const NSObject* object)
{
    return createWithSelf(object_getClass(object), nullptr);
}

Ref<HVCallPathClassHolder> HVCallPathHelper::createWithSelf(Class cls)
{
    return createWithSelf(cls, nullptr);
}

Ref<HVCallPathClassHolder> HVCallPathHelper::createWithSelf(const NSObject* object, Id<HVCallPath> parent)
{
    return createWithSelf(object_getClass(object), std::move(parent));
}

Ref<HVCallPathClassHolder> HVCallPathHelper::createWithSelf(Class cls, Id<HVCallPath> parent)
{
    return make<HVCallPathClassHolder>(cls, std::move(parent));
}

Ref<HVCallPathSelectorHolder> HVCallPathHelper::createWithSelector(SEL selector, Id<HVCallPath> parent)
{
    return make<HVCallPathSelectorHolder>(selector, std::move(parent));
}

Ref<HVCallPathSelectorHolder> HVCallPathHelper::createWithSelf(const NSObject* object, SEL selector)
{
    return createWithSelector(selector, createWithSelf(object));
}

Ref<HVCallPathSelectorHolder> HVCallPathHelper::createWithSelf(Class cls, SEL selector)
{
    return createWithSelector(selector, createWithSelf(cls));
}

// The nearest segment of type T from the given one towards the root.
template<class T>
static T* firstSegment(const Id<HVCallPath>& callPath)
{
    for (NSObject* object = callPath.object(); object;) {
        auto* segment = dyn_cast<HVCallPathSegmentHolderBase>(object);
        if (!segment) {
            HVFailAssert("Non supported HVCallPath type");
            return nullptr;
        }
        if (auto* match = dyn_cast<T>(segment))
            return match;
        object = segment->parent().object();
    }
    return nullptr;
}

SEL HVCallPathExtractor::extractFirstSelectorFromCallPath(const Id<HVCallPath>& callPath)
{
    auto* segment = firstSegment<HVCallPathSelectorHolder>(callPath);
    return segment ? segment->selector() : SEL();
}

Class HVCallPathExtractor::extractFirstClassFromCallPath(const Id<HVCallPath>& callPath)
{
    auto* segment = firstSegment<HVCallPathClassHolder>(callPath);
    return segment ? segment->clz() : nullptr;
}
