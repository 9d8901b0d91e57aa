// NSMergePolicy.cpp
#include <CoreData/NSMergePolicy.h>

OBJC_REGISTER_CLASS(NSMergePolicy)

NSMergePolicy* NSMergePolicy::policyOfType(NSMergePolicyType type)
{
    static NSMergePolicy* const policies[] = {
        make<NSMergePolicy>(NSErrorMergePolicyType).leakRef(),
        make<NSMergePolicy>(NSMergeByPropertyStoreTrumpMergePolicyType).leakRef(),
        make<NSMergePolicy>(NSMergeByPropertyObjectTrumpMergePolicyType).leakRef(),
        make<NSMergePolicy>(NSOverwriteMergePolicyType).leakRef(),
        make<NSMergePolicy>(NSRollbackMergePolicyType).leakRef(),
    };
    return policies[type <= NSRollbackMergePolicyType ? type : NSErrorMergePolicyType];
}

NSMergePolicy* const NSErrorMergePolicy = NSMergePolicy::policyOfType(NSErrorMergePolicyType);
NSMergePolicy* const NSMergeByPropertyStoreTrumpMergePolicy = NSMergePolicy::policyOfType(NSMergeByPropertyStoreTrumpMergePolicyType);
NSMergePolicy* const NSMergeByPropertyObjectTrumpMergePolicy = NSMergePolicy::policyOfType(NSMergeByPropertyObjectTrumpMergePolicyType);
NSMergePolicy* const NSOverwriteMergePolicy = NSMergePolicy::policyOfType(NSOverwriteMergePolicyType);
NSMergePolicy* const NSRollbackMergePolicy = NSMergePolicy::policyOfType(NSRollbackMergePolicyType);
