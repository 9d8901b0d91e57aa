// NSCompoundPredicate.cpp
#include <Foundation/NSCompoundPredicate.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>

OBJC_REGISTER_CLASS(NSCompoundPredicate)

NSCompoundPredicate::NSCompoundPredicate(NSCompoundPredicateType type, NSArray* subpredicates)
    : m_type(type)
    , m_subpredicates(subpredicates ? subpredicates->copy() : NSArray::array())
{
    for (NSObject* subpredicate : *m_subpredicates) {
        if (!dyn_cast<NSPredicate>(subpredicate))
            NSException::raise(NSInvalidArgumentException, "%s: %@ is not a predicate", "-[NSCompoundPredicate initWithType:subpredicates:]", subpredicate);
    }
    if (type == NSNotPredicateType && m_subpredicates->count() != 1)
        NSException::raise(NSInvalidArgumentException, "%s: NOT takes exactly one subpredicate", "-[NSCompoundPredicate initWithType:subpredicates:]");
}

NSCompoundPredicate::~NSCompoundPredicate() = default;

Ref<NSCompoundPredicate> NSCompoundPredicate::andPredicateWithSubpredicates(NSArray* subpredicates)
{
    return make<NSCompoundPredicate>(NSAndPredicateType, subpredicates);
}

Ref<NSCompoundPredicate> NSCompoundPredicate::orPredicateWithSubpredicates(NSArray* subpredicates)
{
    return make<NSCompoundPredicate>(NSOrPredicateType, subpredicates);
}

Ref<NSCompoundPredicate> NSCompoundPredicate::notPredicateWithSubpredicate(NSPredicate* predicate)
{
    return make<NSCompoundPredicate>(NSNotPredicateType, NSArray::arrayWithObject(predicate));
}

bool NSCompoundPredicate::evaluateWithObject(NSObject* object, NSDictionary* bindings) const
{
    switch (m_type) {
    case NSNotPredicateType:
        return !cast<NSPredicate>(m_subpredicates->objectAtIndex(0))->evaluateWithObject(object, bindings);
    case NSAndPredicateType:
        for (NSObject* subpredicate : *m_subpredicates) {
            if (!cast<NSPredicate>(subpredicate)->evaluateWithObject(object, bindings))
                return false;
        }
        return true;
    case NSOrPredicateType:
        for (NSObject* subpredicate : *m_subpredicates) {
            if (cast<NSPredicate>(subpredicate)->evaluateWithObject(object, bindings))
                return true;
        }
        return false;
    }
    return false;
}

Ref<NSPredicate> NSCompoundPredicate::predicateWithSubstitutionVariables(NSDictionary* variables) const
{
    Ref<NSMutableArray> substituted = NSMutableArray::array();
    for (NSObject* subpredicate : *m_subpredicates)
        substituted->addObject(cast<NSPredicate>(subpredicate)->predicateWithSubstitutionVariables(variables));
    return make<NSCompoundPredicate>(m_type, substituted.get());
}

Ref<NSString> NSCompoundPredicate::predicateFormat() const
{
    auto formatOf = [](NSObject* subpredicate) {
        auto* predicate = cast<NSPredicate>(subpredicate);
        Ref<NSString> format = predicate->predicateFormat();
        if (dyn_cast<NSCompoundPredicate>(predicate))
            return NSString::stringWithFormat("(%@)", format.get());
        return format;
    };
    if (m_type == NSNotPredicateType)
        return NSString::stringWithFormat("NOT %@", formatOf(m_subpredicates->objectAtIndex(0)).get());
    if (!m_subpredicates->count())
        return m_type == NSAndPredicateType ? NSSTR("TRUEPREDICATE") : NSSTR("FALSEPREDICATE");
    Ref<NSMutableString> out = NSMutableString::string();
    bool first = true;
    for (NSObject* subpredicate : *m_subpredicates) {
        if (!first)
            out->appendString(m_type == NSAndPredicateType ? NSSTR(" AND ") : NSSTR(" OR "));
        first = false;
        out->appendString(formatOf(subpredicate));
    }
    return out;
}

bool NSCompoundPredicate::isEqual(const NSObject* other) const
{
    auto* predicate = dyn_cast<NSCompoundPredicate>(other);
    if (!predicate)
        return false;
    return predicate == this || (m_type == predicate->m_type && m_subpredicates->isEqual(predicate->m_subpredicates.get()));
}

NSUInteger NSCompoundPredicate::hash() const
{
    return static_cast<NSUInteger>(m_type) * 17u + m_subpredicates->count();
}
