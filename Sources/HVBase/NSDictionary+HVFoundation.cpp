#include <HVBase/NSDictionary+HVFoundation.h>

#include <Foundation/NSNull.h>

namespace hv {

NSObject* hv_objectForKeys(NSDictionary* dictionary, std::initializer_list<NSObject*> keys)
{
    if (!dictionary || !keys.size() || !*keys.begin())
        return nullptr;
    NSObject* value = dictionary;
    for (NSObject* key : keys) {
        if (!key)
            break;
        auto* level = dyn_cast<NSDictionary>(value);
        value = level ? level->objectForKey(key) : nullptr;
        if (!value || value == NSNull::null())
            return value;
    }
    return value;
}

Ref<NSDictionary> dictionaryByMergingDictionary(NSDictionary* first, NSDictionary* second)
{
    if (first && second) {
        Ref<NSMutableDictionary> merged = NSMutableDictionary::dictionaryWithDictionary(first);
        merged->addEntriesFromDictionary(second);
        return merged;
    }
    return first ? first : second;
}

void updateObject(NSMutableDictionary* dictionary, NSObject* object, NSObject* key)
{
    if (!dictionary)
        return;
    if (object)
        dictionary->setObject(object, key);
    else
        dictionary->removeObjectForKey(key);
}

} // namespace hv
