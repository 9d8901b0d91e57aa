// HVModelHierarchySection.cpp
#include <HVCoreDataKit/HVModelHierarchySection.h>

#include <Foundation/NSArray.h>

OBJC_REGISTER_CLASS(HVModelHierarchySection)

HVModelHierarchySection::HVModelHierarchySection(NSString* name, NSString* indexTitle)
    : m_name(name ? name->copy() : nullptr)
    , m_indexTitle(indexTitle ? indexTitle->copy() : nullptr)
    , m_objectSet(NSMutableOrderedSet::orderedSet())
{
}

HVModelHierarchySection::~HVModelHierarchySection() = default;

static bool sameString(NSString* a, NSString* b)
{
    return a == b || (a && b && a->isEqual(b));
}

bool HVModelHierarchySection::isEqual(const NSObject* other) const
{
    auto* section = dyn_cast<HVModelHierarchySection>(other);
    return section && sameString(m_name, section->m_name) && sameString(m_indexTitle, section->m_indexTitle);
}

NSUInteger HVModelHierarchySection::hash() const
{
    return (m_name ? m_name->hash() : 0) ^ (m_indexTitle ? m_indexTitle->hash() : 0);
}

Ref<NSObject> HVModelHierarchySection::copyWithZone() const
{
    Ref<HVModelHierarchySection> copy = make<HVModelHierarchySection>(m_name, m_indexTitle);
    copy->m_objectSet = NSMutableOrderedSet::orderedSetWithArray(m_objectSet->array());
    return copy;
}

Ref<NSString> HVModelHierarchySection::description() const
{
    return NSString::stringWithFormat("<HVModelHierarchySection: %p; name = %@; numberOfObjects = %d>", this, m_name.get(), static_cast<int>(numberOfObjects()));
}
