// RelationshipSets.h: the live sets of to-many relationships. They are the
// platform's mutable sets; the object notices what was done to them by
// their mutation counts.
#pragma once

#include <CoreData/NSManagedObject.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>

class _NSFaultingMutableSet final : public NSMutableSet {
    OBJC_CLASS(_NSFaultingMutableSet, NSMutableSet)
public:
    unsigned long mutationCount() const { return m_mutations; }
};

class _NSFaultingMutableOrderedSet final : public NSMutableOrderedSet {
    OBJC_CLASS(_NSFaultingMutableOrderedSet, NSMutableOrderedSet)
public:
    unsigned long mutationCount() const { return m_mutations; }
};

namespace coredata {

// A live set of the right kind holding the members.
Ref<NSObject> makeRelationshipSet(bool ordered, const std::vector<Ref<NSManagedObject>>& members);
unsigned long mutationCount(NSObject* set);
// The members in order (an unordered set in its enumeration order).
std::vector<Ref<NSManagedObject>> membersOf(NSObject* set);
// Replaces the members.
void replaceMembers(NSObject* set, const std::vector<Ref<NSManagedObject>>& members);
void addMember(NSObject* set, NSManagedObject* member);
void removeMember(NSObject* set, NSManagedObject* member);

} // namespace coredata
