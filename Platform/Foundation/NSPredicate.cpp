// NSPredicate.cpp: the base class, the constant predicates and the format
// entry points.
#include <Foundation/NSPredicate.h>

#include "PredicateParser.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <climits>

namespace {

// TRUEPREDICATE and FALSEPREDICATE.
class NSTruePredicate final : public NSPredicate {
    OBJC_CLASS(NSTruePredicate, NSPredicate)
public:
    bool evaluateWithObject(NSObject*, NSDictionary*) const override { return true; }
    Ref<NSString> predicateFormat() const override { return NSSTR("TRUEPREDICATE"); }
};

class NSFalsePredicate final : public NSPredicate {
    OBJC_CLASS(NSFalsePredicate, NSPredicate)
public:
    bool evaluateWithObject(NSObject*, NSDictionary*) const override { return false; }
    Ref<NSString> predicateFormat() const override { return NSSTR("FALSEPREDICATE"); }
};

} // namespace

OBJC_REGISTER_CLASS(NSPredicate)
OBJC_REGISTER_CLASS(NSTruePredicate)
OBJC_REGISTER_CLASS(NSFalsePredicate)
OBJC_REGISTER_CODING_WITH(NSPredicate, &NSPredicate::predicateWithCoder)

namespace {

[[noreturn]] void raiseInsufficientArguments()
{
    NSException::raise(NSInvalidArgumentException, "Insufficient arguments for conversion characters specified in format string.");
}

Ref<NSNumber> integerNumber(long long value, bool isUnsigned, int bits)
{
    if (bits == 16)
        return isUnsigned ? NSNumber::numberWithUnsignedShort(static_cast<unsigned short>(value)) : NSNumber::numberWithShort(static_cast<short>(value));
    if (bits == 32)
        return isUnsigned ? NSNumber::numberWithUnsignedInt(static_cast<uint32_t>(value)) : NSNumber::numberWithInt(static_cast<int32_t>(value));
    return isUnsigned ? NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(value)) : NSNumber::numberWithLongLong(value);
}

class CapturedArguments final : public predicate_format::ArgumentReader {
public:
    explicit CapturedArguments(std::span<const NSFormatArgument> arguments)
        : m_arguments(arguments)
    {
    }

    Ref<NSObject> nextObject() override
    {
        const NSFormatArgument& argument = next();
        if (argument.kind() == NSFormatArgument::Kind::Object)
            return Ref<NSObject>(const_cast<NSObject*>(argument.object()));
        if (argument.kind() == NSFormatArgument::Kind::CString)
            return NSString::stringWithUTF8String(argument.cString());
        NSException::raise(NSInvalidArgumentException, "%%@ in a predicate format takes an object");
    }
    Ref<NSObject> nextInteger(bool isUnsigned, int bits) override
    {
        const NSFormatArgument& argument = next();
        switch (argument.kind()) {
        case NSFormatArgument::Kind::SignedInteger:
            return integerNumber(argument.signedValue(), isUnsigned, bits);
        case NSFormatArgument::Kind::UnsignedInteger:
            return integerNumber(static_cast<long long>(argument.unsignedValue()), isUnsigned, bits);
        case NSFormatArgument::Kind::Double:
            return integerNumber(static_cast<long long>(argument.doubleValue()), isUnsigned, bits);
        default:
            NSException::raise(NSInvalidArgumentException, "an integer directive in a predicate format takes a number");
        }
    }
    Ref<NSObject> nextDouble() override
    {
        const NSFormatArgument& argument = next();
        switch (argument.kind()) {
        case NSFormatArgument::Kind::SignedInteger:
        case NSFormatArgument::Kind::UnsignedInteger:
        case NSFormatArgument::Kind::Double:
            return NSNumber::numberWithDouble(argument.doubleValue());
        default:
            NSException::raise(NSInvalidArgumentException, "%%f in a predicate format takes a number");
        }
    }
    Ref<NSObject> nextCString() override
    {
        const NSFormatArgument& argument = next();
        if (argument.kind() != NSFormatArgument::Kind::CString || !argument.cString())
            NSException::raise(NSInvalidArgumentException, "%%s in a predicate format takes a C string");
        return NSString::stringWithUTF8String(argument.cString());
    }

private:
    const NSFormatArgument& next()
    {
        if (m_position >= m_arguments.size())
            raiseInsufficientArguments();
        return m_arguments[m_position++];
    }

    std::span<const NSFormatArgument> m_arguments;
    size_t m_position { 0 };
};

class ArrayArguments final : public predicate_format::ArgumentReader {
public:
    explicit ArrayArguments(NSArray* arguments)
        : m_arguments(arguments)
    {
    }

    Ref<NSObject> nextObject() override { return Ref<NSObject>(next()); }
    Ref<NSObject> nextInteger(bool isUnsigned, int bits) override
    {
        auto* number = dyn_cast<NSNumber>(next());
        if (!number)
            NSException::raise(NSInvalidArgumentException, "an integer directive in a predicate format takes a number");
        return integerNumber(number->longLongValue(), isUnsigned, bits);
    }
    Ref<NSObject> nextDouble() override
    {
        auto* number = dyn_cast<NSNumber>(next());
        if (!number)
            NSException::raise(NSInvalidArgumentException, "%%f in a predicate format takes a number");
        return NSNumber::numberWithDouble(number->doubleValue());
    }
    Ref<NSObject> nextCString() override
    {
        auto* string = dyn_cast<NSString>(next());
        if (!string)
            NSException::raise(NSInvalidArgumentException, "%%s in a predicate format takes a string");
        return Ref<NSObject>(string);
    }

private:
    NSObject* next()
    {
        if (!m_arguments || m_position >= m_arguments->count())
            raiseInsufficientArguments();
        return m_arguments->objectAtIndex(m_position++);
    }

    NSArray* m_arguments;
    NSUInteger m_position { 0 };
};

} // namespace

NSPredicate::~NSPredicate() = default;

Ref<NSPredicate> NSPredicate::predicateWithFormatArguments(NSString* format, std::span<const NSFormatArgument> arguments)
{
    CapturedArguments reader(arguments);
    return predicate_format::parse(format, reader);
}

Ref<NSPredicate> NSPredicate::predicateWithFormatArgumentArray(NSString* format, NSArray* arguments)
{
    ArrayArguments reader(arguments);
    return predicate_format::parse(format, reader);
}

Ref<NSPredicate> NSPredicate::predicateWithValue(bool value)
{
    static NSPredicate* const truePredicate = make<NSTruePredicate>().leakRef();
    static NSPredicate* const falsePredicate = make<NSFalsePredicate>().leakRef();
    return Ref<NSPredicate>(value ? truePredicate : falsePredicate);
}

bool NSPredicate::evaluateWithObject(NSObject*, NSDictionary*) const
{
    NSException::raise(NSInternalInconsistencyException, "%s: the abstract predicate cannot be evaluated", "-[NSPredicate evaluateWithObject:]");
}

Ref<NSPredicate> NSPredicate::predicateWithSubstitutionVariables(NSDictionary*) const
{
    return Ref<NSPredicate>(const_cast<NSPredicate*>(this));
}

Ref<NSString> NSPredicate::predicateFormat() const
{
    return NSString::string();
}

static NSString* predicateCodingKey()
{
    return NSSTR("NSPredicate");
}

void NSPredicate::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeObject(predicateFormat(), predicateCodingKey());
}

Class NSPredicate::classForCoder() const
{
    return NSPredicate::classObject();
}

Ref<NSObject> NSPredicate::predicateWithCoder(NSCoder* coder)
{
    Ref<NSObject> format = coder->decodeObjectOfClass(NSString::classObject(), predicateCodingKey());
    if (!format)
        return nullptr;
    return predicateWithFormat(cast<NSString>(format.get()));
}

bool NSPredicate::isEqual(const NSObject* other) const
{
    auto* predicate = dyn_cast<NSPredicate>(other);
    if (!predicate)
        return false;
    return predicate == this || (predicate->getClass() == getClass() && predicateFormat()->isEqualToString(predicate->predicateFormat()));
}

NSUInteger NSPredicate::hash() const
{
    return predicateFormat()->hash();
}
