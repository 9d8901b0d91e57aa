// NSExpression.cpp
#include <Foundation/NSExpression.h>

#include "PredicateParser.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>

OBJC_REGISTER_CLASS(NSExpression)

NSExpression::NSExpression(NSExpressionType type, Ref<NSObject> value)
    : m_type(type)
    , m_value(std::move(value))
{
}

NSExpression::~NSExpression() = default;

Ref<NSExpression> NSExpression::expressionForConstantValue(NSObject* value)
{
    return make<NSExpression>(NSConstantValueExpressionType, Ref<NSObject>(value));
}

Ref<NSExpression> NSExpression::expressionForEvaluatedObject()
{
    static NSExpression* const shared = make<NSExpression>(NSEvaluatedObjectExpressionType, nullptr).leakRef();
    return Ref<NSExpression>(shared);
}

Ref<NSExpression> NSExpression::expressionForKeyPath(NSString* keyPath)
{
    if (!keyPath)
        NSException::raise(NSInvalidArgumentException, "%s: nil key path", "+[NSExpression expressionForKeyPath:]");
    return make<NSExpression>(NSKeyPathExpressionType, keyPath->copy());
}

Ref<NSExpression> NSExpression::expressionForVariable(NSString* name)
{
    if (!name)
        NSException::raise(NSInvalidArgumentException, "%s: nil variable name", "+[NSExpression expressionForVariable:]");
    return make<NSExpression>(NSVariableExpressionType, name->copy());
}

Ref<NSExpression> NSExpression::expressionForAggregate(NSArray* expressions)
{
    Ref<NSArray> elements = expressions ? expressions->copy() : NSArray::array();
    for (NSObject* element : *elements) {
        if (!dyn_cast<NSExpression>(element))
            NSException::raise(NSInvalidArgumentException, "%s: %@ is not an expression", "+[NSExpression expressionForAggregate:]", element);
    }
    return make<NSExpression>(NSAggregateExpressionType, elements);
}

static void raiseWrongType(const char* accessor)
{
    NSException::raise(NSInternalInconsistencyException, "%s only defined for its own expression type", accessor);
}

NSObject* NSExpression::constantValue() const
{
    if (m_type != NSConstantValueExpressionType)
        raiseWrongType("constantValue");
    return m_value.get();
}

NSString* NSExpression::keyPath() const
{
    if (m_type != NSKeyPathExpressionType)
        raiseWrongType("keyPath");
    return cast<NSString>(m_value.get());
}

NSString* NSExpression::variable() const
{
    if (m_type != NSVariableExpressionType)
        raiseWrongType("variable");
    return cast<NSString>(m_value.get());
}

NSArray* NSExpression::collection() const
{
    if (m_type != NSAggregateExpressionType)
        raiseWrongType("collection");
    return cast<NSArray>(m_value.get());
}

static NSObject* bindingOf(NSString* name, NSDictionary* bindings)
{
    NSObject* value = bindings ? bindings->objectForKey(name) : nullptr;
    if (!value)
        NSException::raise(NSInvalidArgumentException, "Can't get value for '%@' in bindings %@.", name, bindings);
    return value;
}

Ref<NSObject> NSExpression::expressionValueWithObject(NSObject* object, NSDictionary* bindings) const
{
    switch (m_type) {
    case NSConstantValueExpressionType:
        return m_value;
    case NSEvaluatedObjectExpressionType:
        return Ref<NSObject>(object);
    case NSKeyPathExpressionType:
        return object ? object->valueForKeyPath(cast<NSString>(m_value.get())) : nullptr;
    case NSVariableExpressionType: {
        NSObject* value = bindingOf(cast<NSString>(m_value.get()), bindings);
        return value == NSNull::null() ? nullptr : Ref<NSObject>(value);
    }
    case NSAggregateExpressionType: {
        Ref<NSMutableArray> values = NSMutableArray::array();
        for (NSObject* element : *cast<NSArray>(m_value.get())) {
            Ref<NSObject> value = cast<NSExpression>(element)->expressionValueWithObject(object, bindings);
            values->addObject(value ? value.get() : NSNull::null());
        }
        return values;
    }
    }
    return nullptr;
}

Ref<NSExpression> NSExpression::expressionWithSubstitutionVariables(NSDictionary* variables) const
{
    switch (m_type) {
    case NSVariableExpressionType: {
        NSObject* value = bindingOf(cast<NSString>(m_value.get()), variables);
        return expressionForConstantValue(value == NSNull::null() ? nullptr : value);
    }
    case NSAggregateExpressionType: {
        Ref<NSMutableArray> elements = NSMutableArray::array();
        for (NSObject* element : *cast<NSArray>(m_value.get()))
            elements->addObject(cast<NSExpression>(element)->expressionWithSubstitutionVariables(variables));
        return expressionForAggregate(elements);
    }
    case NSConstantValueExpressionType:
    case NSEvaluatedObjectExpressionType:
    case NSKeyPathExpressionType:
        break;
    }
    return Ref<NSExpression>(const_cast<NSExpression*>(this));
}

Ref<NSString> NSExpression::predicateFormat() const
{
    switch (m_type) {
    case NSConstantValueExpressionType:
        return predicate_format::formatConstant(m_value.get());
    case NSEvaluatedObjectExpressionType:
        return NSSTR("SELF");
    case NSKeyPathExpressionType:
        return predicate_format::formatKeyPath(cast<NSString>(m_value.get()));
    case NSVariableExpressionType:
        return NSString::stringWithFormat("$%@", m_value.get());
    case NSAggregateExpressionType: {
        Ref<NSMutableString> out = NSMutableString::stringWithUTF8String("{");
        bool first = true;
        for (NSObject* element : *cast<NSArray>(m_value.get())) {
            if (!first)
                out->appendString(NSSTR(", "));
            first = false;
            out->appendString(cast<NSExpression>(element)->predicateFormat());
        }
        out->appendString(NSSTR("}"));
        return out;
    }
    }
    return NSString::string();
}

bool NSExpression::isEqual(const NSObject* other) const
{
    auto* expression = dyn_cast<NSExpression>(other);
    if (!expression)
        return false;
    if (expression == this)
        return true;
    if (m_type != expression->m_type)
        return false;
    if (!m_value || !expression->m_value)
        return m_value == expression->m_value;
    return m_value->isEqual(expression->m_value.get());
}

NSUInteger NSExpression::hash() const
{
    return static_cast<NSUInteger>(m_type) * 31u + (m_value ? m_value->hash() : 0);
}
