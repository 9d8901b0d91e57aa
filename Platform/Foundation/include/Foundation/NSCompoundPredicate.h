// NSCompoundPredicate.h: NOT, AND and OR of subpredicates. AND of none is
// true, OR of none false; evaluation stops at the first deciding
// subpredicate.
#pragma once

#include <Foundation/NSPredicate.h>

enum NSCompoundPredicateType : NSUInteger {
    NSNotPredicateType = 0,
    NSAndPredicateType = 1,
    NSOrPredicateType = 2,
};

class NSCompoundPredicate : public NSPredicate {
    OBJC_CLASS(NSCompoundPredicate, NSPredicate)
public:
    // The elements of `subpredicates` are NSPredicates; NOT takes one.
    NSCompoundPredicate(NSCompoundPredicateType type, NSArray* subpredicates);
    ~NSCompoundPredicate() override;

    static Ref<NSCompoundPredicate> andPredicateWithSubpredicates(NSArray* subpredicates);
    static Ref<NSCompoundPredicate> orPredicateWithSubpredicates(NSArray* subpredicates);
    static Ref<NSCompoundPredicate> notPredicateWithSubpredicate(NSPredicate* predicate);

    NSCompoundPredicateType compoundPredicateType() const { return m_type; }
    NSArray* subpredicates() const { return m_subpredicates.get(); }

    using NSPredicate::evaluateWithObject;
    bool evaluateWithObject(NSObject* object, NSDictionary* bindings) const override;
    Ref<NSPredicate> predicateWithSubstitutionVariables(NSDictionary* variables) const override;
    Ref<NSString> predicateFormat() const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;

private:
    NSCompoundPredicateType m_type;
    Ref<NSArray> m_subpredicates;
};
