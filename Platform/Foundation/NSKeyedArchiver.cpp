#include <Foundation/NSKeyedArchiver.h>

#include "CodingSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <unordered_map>
#include <vector>

OBJC_REGISTER_CLASS(NSKeyedArchiver)

namespace {

// A reference whose number may be settled late: a conditional object gets
// its number only if it is written, else nil (0) at finishEncoding.
class PendingUID : public NSObject {
    OBJC_CLASS(PendingUID, NSObject)
public:
    std::optional<uint32_t> uid;
};
OBJC_REGISTER_CLASS(PendingUID)

bool isPrimitive(const NSObject* object)
{
    // Exactly these classes: their mutable forms are written as objects so
    // that they come back mutable.
    Class cls = object->getClass();
    return cls == NSString::classObject() || cls == NSData::classObject() || dyn_cast<NSNumber>(object);
}

}

struct NSKeyedArchiver::State {
    struct Entry {
        Ref<NSObject> object; // kept so that its address stays its own
        Ref<PendingUID> uid;
    };

    // "$objects", with PendingUID references still in the dictionaries.
    std::vector<Ref<NSObject>> objects;
    std::unordered_map<const NSObject*, Entry> entries;
    std::unordered_map<Class, uint32_t> classes;
    Ref<PendingUID> nilUID;
    Ref<NSMutableDictionary> top;
    // The dictionaries of the objects being encoded, innermost last.
    std::vector<Ref<NSMutableDictionary>> stack;

    State()
        : nilUID(make<PendingUID>())
        , top(make<NSMutableDictionary>())
    {
        nilUID->uid = 0;
        objects.push_back(NSSTR("$null"));
        stack.push_back(top);
    }

    uint32_t append(Ref<NSObject> object)
    {
        if (objects.size() >= UINT32_MAX)
            NSException::raise(NSInvalidArchiveOperationException, "*** NSKeyedArchiver: too many objects");
        objects.push_back(std::move(object));
        return static_cast<uint32_t>(objects.size() - 1);
    }

    uint32_t classUID(Class cls)
    {
        auto found = classes.find(cls);
        if (found != classes.end())
            return found->second;
        Ref<NSMutableArray> names = make<NSMutableArray>();
        for (Class c = cls; c; c = class_getSuperclass(c))
            names->addObject(NSString::stringWithUTF8String(class_getName(c)));
        Ref<NSDictionary> description = NSDictionary::dictionaryWithKeysAndObjects({
            { NSSTR("$classname"), names->objectAtIndex(0) },
            { NSSTR("$classes"), names->copy() },
        });
        uint32_t uid = append(description);
        classes.emplace(cls, uid);
        return uid;
    }

    // The property list value with every PendingUID made a reference.
    static Ref<NSObject> resolved(NSObject* value)
    {
        if (auto* pending = dyn_cast<PendingUID>(value))
            return KeyedArchive::makeUID(pending->uid.value_or(0));
        if (auto* array = dyn_cast<NSMutableArray>(value)) {
            std::vector<Ref<NSObject>> elements;
            for (NSObject* element : *array)
                elements.push_back(resolved(element));
            return make<NSArray>(std::move(elements));
        }
        if (auto* dictionary = dyn_cast<NSMutableDictionary>(value)) {
            std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries;
            for (NSObject* key : *dictionary)
                entries.emplace_back(key, resolved(dictionary->objectForKey(key)));
            return make<NSDictionary>(std::move(entries));
        }
        return value;
    }
};

NSKeyedArchiver::NSKeyedArchiver(bool requiresSecureCoding)
    : m_state(std::make_unique<State>())
    , m_requiresSecureCoding(requiresSecureCoding)
{
}

NSKeyedArchiver::NSKeyedArchiver(NSMutableData* data)
    : m_state(std::make_unique<State>())
    , m_data(data)
{
}

NSKeyedArchiver::~NSKeyedArchiver() = default;

Ref<NSData> NSKeyedArchiver::archivedDataWithRootObject(NSObject* rootObject)
{
    Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>();
    archiver->encodeObject(rootObject, NSSTR("root"));
    return archiver->encodedData();
}

bool NSKeyedArchiver::archiveRootObject(NSObject* rootObject, NSString* path)
{
    Ref<NSData> data = archivedDataWithRootObject(rootObject);
    return path && data->writeToFile(path, true);
}

void NSKeyedArchiver::setOutputFormat(NSPropertyListFormat format)
{
    if (format != NSPropertyListBinaryFormat_v1_0 && format != NSPropertyListXMLFormat_v1_0)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver setOutputFormat:]: unsupported format %lu", static_cast<unsigned long>(format));
    m_outputFormat = format;
}

void NSKeyedArchiver::checkNotFinished(const char* selector) const
{
    if (m_finished)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver %s]: archive already finished, cannot encode anything more", selector);
}

void NSKeyedArchiver::setValue(NSObject* value, NSString* key, const char* selector)
{
    checkNotFinished(selector);
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver %s]: key is nil", selector);
    m_state->stack.back()->setObject(value, KeyedArchive::escapedKey(key));
}

void NSKeyedArchiver::encodeObject(NSObject* object, NSString* key)
{
    checkNotFinished("encodeObject:forKey:");
    setValue(referenceTo(object, false), key, "encodeObject:forKey:");
}

void NSKeyedArchiver::encodeConditionalObject(NSObject* object, NSString* key)
{
    checkNotFinished("encodeConditionalObject:forKey:");
    setValue(referenceTo(object, true), key, "encodeConditionalObject:forKey:");
}

void NSKeyedArchiver::encodeArrayOfObjects(std::span<NSObject* const> objects, NSString* key)
{
    checkNotFinished("encodeArrayOfObjects:forKey:");
    Ref<NSMutableArray> references = make<NSMutableArray>();
    for (NSObject* object : objects)
        references->addObject(referenceTo(object, false));
    setValue(references, key, "encodeArrayOfObjects:forKey:");
}

// The object's reference, writing the object first unless it is already
// written or the reference is conditional.
NSObject* NSKeyedArchiver::referenceTo(NSObject* object, bool conditional)
{
    State& state = *m_state;
    if (!object)
        return state.nilUID.get();
    auto [found, inserted] = state.entries.try_emplace(object, NSKeyedArchiver::State::Entry { Ref<NSObject>(object), make<PendingUID>() });
    PendingUID* uid = found->second.uid.get();
    if (uid->uid || conditional)
        return uid;

    if (isPrimitive(object)) {
        uid->uid = state.append(Ref<NSObject>(object));
        return uid;
    }
    auto* coding = dyn_cast<NSCoding>(object);
    if (!coding)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver encodeObject:forKey:]: %s does not adopt NSCoding", class_getName(object->getClass()));
    Class cls = coding->classForCoder();
    if (m_requiresSecureCoding && !class_conformsToProtocol(cls, NSSecureCoding::protocolObject()))
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver encodeObject:forKey:]: class %s does not adopt NSSecureCoding, which this archiver requires", class_getName(cls));

    // The number is taken before the object's keys are written, so that
    // references back to it (cycles) find it.
    Ref<NSMutableDictionary> dictionary = make<NSMutableDictionary>();
    uid->uid = state.append(dictionary);
    state.stack.push_back(dictionary);
    struct Pop {
        std::vector<Ref<NSMutableDictionary>>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { state.stack };
    coding->encodeWithCoder(this);
    dictionary->setObject(KeyedArchive::makeUID(state.classUID(cls)), NSSTR("$class"));
    return uid;
}

void NSKeyedArchiver::encodeBool(bool value, NSString* key)
{
    setValue(NSNumber::numberWithBool(value), key, "encodeBool:forKey:");
}

void NSKeyedArchiver::encodeInt(int value, NSString* key)
{
    setValue(NSNumber::numberWithInt(value), key, "encodeInt:forKey:");
}

void NSKeyedArchiver::encodeInt32(int32_t value, NSString* key)
{
    setValue(NSNumber::numberWithInt(value), key, "encodeInt32:forKey:");
}

void NSKeyedArchiver::encodeInt64(int64_t value, NSString* key)
{
    setValue(NSNumber::numberWithLongLong(value), key, "encodeInt64:forKey:");
}

void NSKeyedArchiver::encodeInteger(NSInteger value, NSString* key)
{
    setValue(NSNumber::numberWithInteger(value), key, "encodeInteger:forKey:");
}

void NSKeyedArchiver::encodeFloat(float value, NSString* key)
{
    setValue(NSNumber::numberWithFloat(value), key, "encodeFloat:forKey:");
}

void NSKeyedArchiver::encodeDouble(double value, NSString* key)
{
    setValue(NSNumber::numberWithDouble(value), key, "encodeDouble:forKey:");
}

void NSKeyedArchiver::encodeBytes(const uint8_t* bytes, NSUInteger length, NSString* key)
{
    setValue(NSData::dataWithBytes(bytes, length), key, "encodeBytes:length:forKey:");
}

void NSKeyedArchiver::finishEncoding()
{
    if (m_finished)
        return;
    m_finished = true;
    std::vector<Ref<NSObject>> objects;
    objects.reserve(m_state->objects.size());
    for (const Ref<NSObject>& object : m_state->objects)
        objects.push_back(State::resolved(object));
    Ref<NSDictionary> plist = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("$version"), NSNumber::numberWithLongLong(KeyedArchive::kVersion) },
        { NSSTR("$archiver"), NSSTR("NSKeyedArchiver") },
        { NSSTR("$top"), State::resolved(m_state->top) },
        { NSSTR("$objects"), make<NSArray>(std::move(objects)) },
    });
    m_state.reset();

    Ref<NSError> error;
    m_encodedData = NSPropertyListSerialization::dataWithPropertyList(plist, m_outputFormat, 0, &error);
    if (!m_encodedData)
        NSException::raise(NSInvalidArchiveOperationException, "*** -[NSKeyedArchiver finishEncoding]: %@", error.get());
    if (m_data)
        m_data->appendData(m_encodedData);
}

Ref<NSData> NSKeyedArchiver::encodedData()
{
    finishEncoding();
    return m_encodedData;
}
