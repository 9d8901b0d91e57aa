// HVRuntime.cpp
#include <HVBase/HVRuntime.h>

#include <HVBase/HVAssert.h>

#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

namespace {

Method lookUp(Class cls, SEL selector, bool instance)
{
    return instance ? class_getInstanceMethod(cls, selector) : class_getClassMethod(cls, selector);
}

bool add(Class cls, SEL selector, const IMP& implementation, const char* types)
{
    return class_addMethod(cls, selector, implementation, { nullptr, types });
}

bool add(Class cls, SEL selector, const ClassIMP& implementation, const char* types)
{
    return class_addClassMethod(cls, selector, implementation, { nullptr, types });
}

void set(Method method, const IMP& implementation)
{
    method_setImplementation(method, implementation);
}

void set(Method method, const ClassIMP& implementation)
{
    method_setClassImplementation(method, implementation);
}

template<class Implementation>
bool swizzleMethod(Class cls, SEL selector, SEL swizzledSelector, const Implementation& implementation, bool instance)
{
    constexpr bool servesInstances = std::is_same_v<Implementation, IMP>;
    HVAssert(instance == servesInstances, "%s method swizzled with an implementation for %s methods", instance ? "an instance" : "a class", servesInstances ? "instance" : "class");
    if (!cls || instance != servesInstances)
        return false;
    Method method = lookUp(cls, selector, instance);
    if (!method) {
        HVAssertNotReached();
        return false;
    }
    bool added = add(cls, swizzledSelector, implementation, method_getTypeEncoding(method));
    Method swizzled = lookUp(cls, swizzledSelector, instance);
    if (!swizzled) {
        HVAssertNotReached();
        return false;
    }
    if (!added)
        set(swizzled, implementation);
    method_exchangeImplementations(method, swizzled);
    return true;
}

}

bool HVSwizzleMethod(Class cls, SEL selector, SEL swizzledSelector, IMP implementation, bool instance)
{
    return swizzleMethod(cls, selector, swizzledSelector, implementation, instance);
}

bool HVSwizzleMethod(Class cls, SEL selector, SEL swizzledSelector, ClassIMP implementation, bool instance)
{
    return swizzleMethod(cls, selector, swizzledSelector, implementation, instance);
}

bool HVSubclassOverridesSelector(Class subclass, Class superclass, SEL selector)
{
    Method subclassMethod = class_getInstanceMethod(subclass, selector);
    Method superclassMethod = class_getInstanceMethod(superclass, selector);
    if (!superclassMethod)
        return subclassMethod;
    if (!subclassMethod)
        return true;
    if (subclassMethod == superclassMethod)
        return false;
    // Implementations are functions, not comparable pointers; a copied entry
    // is recognised by its typed function.
    auto subclassFunction = method_getTypedImplementation(subclassMethod).function;
    return !subclassFunction || subclassFunction != method_getTypedImplementation(superclassMethod).function;
}

std::unordered_set<Class> subclasses(Class cls)
{
    std::unordered_set<Class> result;
    if (!cls)
        return result;
    for (Class candidate : objc_copyClassList()) {
        for (Class ancestor = class_getSuperclass(candidate); ancestor; ancestor = class_getSuperclass(ancestor)) {
            if (ancestor == cls) {
                result.insert(candidate);
                break;
            }
        }
    }
    return result;
}
