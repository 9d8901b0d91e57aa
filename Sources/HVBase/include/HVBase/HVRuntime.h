// HVRuntime.h: exchanging a method's implementation for a function, testing
// whether a subclass overrides a method, and listing a class's subclasses.
#pragma once

#include <ObjC/NSObject.h>

#include <unordered_set>

// Adds `swizzledSelector` to the class (instance methods) or to its
// class-method table (class methods) with `implementation` and the type
// encoding of `selector`, then exchanges the two: `selector` runs
// `implementation`, which reaches the previous implementation by sending
// `swizzledSelector`. An inherited `selector` is exchanged in the class that
// defines it, so that class and all its subclasses change. NO (with a
// non-fatal assertion) when the class has no such method; an IMP serves
// instance methods and a ClassIMP class methods, so the flag must match.
bool HVSwizzleMethod(Class cls, SEL selector, SEL swizzledSelector, IMP implementation, bool instance);
bool HVSwizzleMethod(Class cls, SEL selector, SEL swizzledSelector, ClassIMP implementation, bool instance);

// Whether the subclass's instance method for the selector is not the
// superclass's: a different method record, unless both records carry the
// same typed function. Without a superclass method, whether the subclass
// has one at all.
bool HVSubclassOverridesSelector(Class subclass, Class superclass, SEL selector);

// +[NSObject(HVRuntime) subclasses]: every registered class that has the
// class among its superclasses at any depth (not the class itself).
std::unordered_set<Class> subclasses(Class cls);
