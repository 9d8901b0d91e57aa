// PredicateParser.h: the predicate format parser behind
// NSPredicate::predicateWithFormat (the syntax is in NSPredicate.h), and
// the writing of constants in that syntax.
#pragma once

#include <Foundation/NSPredicate.h>

class NSExpression;

namespace predicate_format {

// Where the format's arguments come from: the captured C++ arguments or an
// NSArray of objects. Each call takes the next argument; running out raises
// NSInvalidArgumentException.
class ArgumentReader {
public:
    virtual ~ArgumentReader() = default;
    virtual Ref<NSObject> nextObject() = 0;
    virtual Ref<NSObject> nextInteger(bool isUnsigned, int bits) = 0;
    virtual Ref<NSObject> nextDouble() = 0;
    virtual Ref<NSObject> nextCString() = 0;
};

// Parses the whole format; raises NSInvalidArgumentException with the
// platform's reason when it does not parse.
Ref<NSPredicate> parse(NSString* format, ArgumentReader& arguments);

// A constant as the format writes it: strings quoted, numbers by value,
// collections as {a, b}, nil as nil.
Ref<NSString> formatConstant(NSObject* value);
// A key path, with a # before each component that is a reserved word.
Ref<NSString> formatKeyPath(NSString* keyPath);

} // namespace predicate_format
