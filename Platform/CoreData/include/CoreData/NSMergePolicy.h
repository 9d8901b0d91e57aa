// NSMergePolicy.h: how a save resolves an object that changed in the store
// since the context read it (optimistic locking):
// - NSErrorMergePolicy: the save fails with NSManagedObjectMergeError;
// - NSMergeByPropertyStoreTrumpMergePolicy: properties changed in the store
//   win, the context's other changes are kept;
// - NSMergeByPropertyObjectTrumpMergePolicy: the context's changed
//   properties win, others take the store's values;
// - NSOverwriteMergePolicy: the context's object is written as it is;
// - NSRollbackMergePolicy: the store's object wins and the context's
//   changes to it are dropped.
#pragma once

#include <ObjC/NSObject.h>

enum NSMergePolicyType : NSUInteger {
    NSErrorMergePolicyType = 0,
    NSMergeByPropertyStoreTrumpMergePolicyType = 1,
    NSMergeByPropertyObjectTrumpMergePolicyType = 2,
    NSOverwriteMergePolicyType = 3,
    NSRollbackMergePolicyType = 4,
};

class NSMergePolicy : public NSObject {
    OBJC_CLASS(NSMergePolicy, NSObject)
public:
    explicit NSMergePolicy(NSMergePolicyType type)
        : m_type(type)
    {
    }
    NSMergePolicyType mergeType() const { return m_type; }

    // The shared policy of a type.
    static NSMergePolicy* policyOfType(NSMergePolicyType type);

private:
    NSMergePolicyType m_type;
};

extern NSMergePolicy* const NSErrorMergePolicy;
extern NSMergePolicy* const NSMergeByPropertyStoreTrumpMergePolicy;
extern NSMergePolicy* const NSMergeByPropertyObjectTrumpMergePolicy;
extern NSMergePolicy* const NSOverwriteMergePolicy;
extern NSMergePolicy* const NSRollbackMergePolicy;
