// CodingSupport.h: what the keyed archiver and unarchiver share about the
// archive's property list, and helpers of the value classes' coding.
#pragma once

#include <Foundation/NSCoder.h>
#include <Foundation/NSString.h>

#include <cstdint>
#include <optional>
#include <vector>

class NSCoder;
class NSDictionary;
class NSObject;

namespace KeyedArchive {

constexpr int64_t kVersion = 100000;

// A reference in the property list: {"CF$UID": n}.
Ref<NSDictionary> makeUID(uint32_t uid);
// n when the value is such a reference.
std::optional<uint64_t> uidValue(const NSObject* value);

// Keys of the archive's own ("$class") start with '$', so a coder's key that
// starts with '$' is stored with one more.
Ref<NSString> escapedKey(NSString* key);

}

namespace Coding {

// The object under the key, which must be there and of the class; raises
// NSInvalidUnarchiveOperationException otherwise.
Ref<NSObject> decodeRequiredObject(NSCoder* coder, Class cls, NSString* key);
template<class T>
Ref<T> decodeRequired(NSCoder* coder, NSString* key)
{
    return Ref<T>(static_cast<T*>(decodeRequiredObject(coder, T::classObject(), key).get()));
}

// A mutable collection filled from "NS.objects". A mutable result is
// registered with the coder before its elements, so that elements may point
// back to it; an immutable one is copied from this when it is done.
template<class MutableCollection>
Ref<MutableCollection> decodeElements(NSCoder* coder, bool registerBeforeElements)
{
    Ref<MutableCollection> collection = make<MutableCollection>();
    if (registerBeforeElements)
        coder->setObjectBeingDecoded(collection);
    for (const Ref<NSObject>& object : coder->decodeArrayOfObjectsForKey(NSSTR("NS.objects")))
        collection->addObject(object);
    return collection;
}

// The objects of an array as the coder's element list takes them.
template<class Collection>
std::vector<NSObject*> elements(const Collection& collection)
{
    std::vector<NSObject*> objects;
    for (NSObject* object : collection)
        objects.push_back(object);
    return objects;
}

}
