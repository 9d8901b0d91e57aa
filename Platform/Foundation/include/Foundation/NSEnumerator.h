// NSEnumerator.h: enumerators over collections, and the block and option
// types that the collections share.
#pragma once

#include <Foundation/NSString.h>

#include <functional>

class NSArray;

// Orders two objects; sorting with it is stable.
using NSComparator = std::function<NSComparisonResult(NSObject* a, NSObject* b)>;

enum NSEnumerationOptions : NSUInteger {
    NSEnumerationConcurrent = 1u << 0,
    NSEnumerationReverse = 1u << 1,
};
inline NSEnumerationOptions operator|(NSEnumerationOptions a, NSEnumerationOptions b)
{
    return static_cast<NSEnumerationOptions>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

enum NSSortOptions : NSUInteger {
    NSSortConcurrent = 1u << 0,
    NSSortStable = 1u << 4,
};

// Gives a collection's objects one at a time. An enumerator keeps its
// collection alive; changing a mutable collection while one of its
// enumerators is in use raises NSGenericException.
class NSEnumerator : public NSObject {
    OBJC_CLASS(NSEnumerator, NSObject)
public:
    // The next object, or nil at the end.
    virtual Ref<NSObject> nextObject() = 0;
    // The objects not yet given.
    Ref<NSArray> allObjects();

    // for (NSObject* object : *enumerator)
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(NSEnumerator* enumerator) : m_enumerator(enumerator) { ++*this; }
        NSObject* operator*() const { return m_current.get(); }
        Iterator& operator++()
        {
            m_current = m_enumerator->nextObject();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_current.get() == other.m_current.get(); }

    private:
        NSEnumerator* m_enumerator { nullptr };
        Ref<NSObject> m_current;
    };
    Iterator begin() { return Iterator(this); }
    Iterator end() { return Iterator(); }
};
