#include <Foundation/NSKeyedUnarchiver.h>

#include "CodingSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPropertyListSerialization.h>

#include <cmath>
#include <string>
#include <vector>

OBJC_REGISTER_CLASS(NSKeyedUnarchiver)

namespace {

// References nested deeper than this are refused rather than risking the
// stack on hostile archives.
constexpr size_t kMaximumDepth = 512;

enum class DecodingState : uint8_t { NotStarted, InProgress, Done };

struct DecodedObject {
    DecodingState state { DecodingState::NotStarted };
    Ref<NSObject> object;
};

[[noreturn]] void raiseIncomprehensible(NSData* data)
{
    std::string prefix;
    std::string_view bytes = data->view().substr(0, 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s0x%x", i ? ", " : "", static_cast<unsigned char>(bytes[i]));
        prefix += hex;
    }
    NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedUnarchiver initForReadingWithData:]: incomprehensible archive (%s)", prefix.c_str());
}

}

struct NSKeyedUnarchiver::State {
    struct Frame {
        NSDictionary* dictionary; // owned by `objects` or `top`
        uint64_t uid;
    };

    Ref<NSDictionary> top;
    Ref<NSArray> objects;
    std::vector<DecodedObject> decoded;
    std::vector<Frame> stack;
    bool finished { false };
};

NSKeyedUnarchiver::NSKeyedUnarchiver(NSData* data)
    : m_state(std::make_unique<State>())
{
    if (!data)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedUnarchiver initForReadingWithData:]: data is NULL");
    Ref<NSObject> plist = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, nullptr);
    auto* archive = dyn_cast<NSDictionary>(plist.get());
    if (!archive)
        raiseIncomprehensible(data);
    auto* archiver = dyn_cast<NSString>(archive->objectForKey(NSSTR("$archiver")));
    auto* version = dyn_cast<NSNumber>(archive->objectForKey(NSSTR("$version")));
    auto* top = dyn_cast<NSDictionary>(archive->objectForKey(NSSTR("$top")));
    auto* objects = dyn_cast<NSArray>(archive->objectForKey(NSSTR("$objects")));
    if (!archiver || !archiver->isEqualToString(NSSTR("NSKeyedArchiver")) || !version || version->longLongValue() > KeyedArchive::kVersion || !top || !objects || !objects->count())
        raiseIncomprehensible(data);
    m_state->top = top;
    m_state->objects = objects;
    m_state->decoded.resize(objects->count());
    m_state->stack.push_back({ top, 0 });
}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

Ref<NSObject> NSKeyedUnarchiver::unarchiveObjectWithData(NSData* data)
{
    Ref<NSKeyedUnarchiver> unarchiver = make<NSKeyedUnarchiver>(data);
    Ref<NSObject> root = unarchiver->decodeObjectForKey(NSSTR("root"));
    unarchiver->finishDecoding();
    return root;
}

Ref<NSObject> NSKeyedUnarchiver::unarchiveObjectWithFile(NSString* path)
{
    Ref<NSData> data = path ? NSData::dataWithContentsOfFile(path) : nullptr;
    if (!data)
        return nullptr;
    return unarchiveObjectWithData(data);
}

void NSKeyedUnarchiver::finishDecoding()
{
    m_state->finished = true;
}

NSObject* NSKeyedUnarchiver::archivedValueForKey(NSString* key, const char* selector) const
{
    if (m_state->finished)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver %s]: unarchive already finished, cannot decode anything more", selector);
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedUnarchiver %s]: key is nil", selector);
    return m_state->stack.back().dictionary->objectForKey(KeyedArchive::escapedKey(key));
}

bool NSKeyedUnarchiver::containsValueForKey(NSString* key) const
{
    return archivedValueForKey(key, "containsValueForKey:");
}

Ref<NSObject> NSKeyedUnarchiver::decodeObjectForKey(NSString* key)
{
    NSObject* value = archivedValueForKey(key, "decodeObjectForKey:");
    if (!value)
        return nullptr;
    auto uid = KeyedArchive::uidValue(value);
    if (!uid)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: value for key (%@) is not an object", key);
    return decodeObjectWithUID(*uid, key);
}

std::vector<Ref<NSObject>> NSKeyedUnarchiver::decodeArrayOfObjectsForKey(NSString* key)
{
    NSObject* value = archivedValueForKey(key, "decodeArrayOfObjectsForKey:");
    std::vector<Ref<NSObject>> objects;
    if (!value)
        return objects;
    auto* references = dyn_cast<NSArray>(value);
    if (!references)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeArrayOfObjectsForKey:]: value for key (%@) is not an array of objects", key);
    for (NSObject* reference : *references) {
        auto uid = KeyedArchive::uidValue(reference);
        Ref<NSObject> object = uid ? decodeObjectWithUID(*uid, key) : nullptr;
        if (!object)
            NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeArrayOfObjectsForKey:]: array for key (%@) holds something that is not an object", key);
        objects.push_back(std::move(object));
    }
    return objects;
}

void NSKeyedUnarchiver::setObjectBeingDecoded(NSObject* object)
{
    uint64_t uid = m_state->stack.back().uid;
    if (uid && m_state->decoded[uid].state == DecodingState::InProgress)
        m_state->decoded[uid].object = object;
}

Ref<NSObject> NSKeyedUnarchiver::decodeObjectWithUID(uint64_t uid, NSString* key)
{
    State& state = *m_state;
    if (!uid)
        return nullptr;
    if (uid >= state.decoded.size())
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: reference (%llu) for key (%@) is beyond the archive's objects", static_cast<unsigned long long>(uid), key);
    DecodedObject& decoded = state.decoded[uid];
    if (decoded.state == DecodingState::Done)
        return decoded.object;
    if (decoded.state == DecodingState::InProgress) {
        if (!decoded.object)
            NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: object for key (%@) refers back to an object that is still being made", key);
        return decoded.object;
    }

    NSObject* plist = state.objects->objectAtIndex(static_cast<NSUInteger>(uid));
    if (dyn_cast<NSString>(plist) || dyn_cast<NSNumber>(plist) || dyn_cast<NSData>(plist)) {
        decoded = { DecodingState::Done, Ref<NSObject>(plist) };
        return decoded.object;
    }
    auto* dictionary = dyn_cast<NSDictionary>(plist);
    auto classUID = dictionary ? KeyedArchive::uidValue(dictionary->objectForKey(NSSTR("$class"))) : std::nullopt;
    auto* description = classUID && *classUID < state.decoded.size() ? dyn_cast<NSDictionary>(state.objects->objectAtIndex(static_cast<NSUInteger>(*classUID))) : nullptr;
    auto* className = description ? dyn_cast<NSString>(description->objectForKey(NSSTR("$classname"))) : nullptr;
    if (!className)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: object for key (%@) is damaged: it names no class", key);
    Class cls = objc_getClass(className->UTF8String());
    NSCodingInitializer initializer = cls ? objc_codingInitializer(cls) : nullptr;
    if (!initializer)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: cannot decode object of class (%@) for key (%@); the class may be defined in source code or a library that is not linked", className, key);
    if (m_requiresSecureCoding && !class_conformsToProtocol(cls, NSSecureCoding::protocolObject()))
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: class (%@) for key (%@) does not adopt NSSecureCoding", className, key);
    if (state.stack.size() > kMaximumDepth)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeObjectForKey:]: objects nested too deeply at key (%@)", key);

    decoded.state = DecodingState::InProgress;
    state.stack.push_back({ dictionary, uid });
    // On a raise the object counts as not decoded, so that the caller may
    // go on with other keys.
    struct Frame {
        State& state;
        uint64_t uid;
        bool done { false };
        ~Frame()
        {
            state.stack.pop_back();
            if (!done)
                state.decoded[uid] = {};
        }
    } frame { state, uid };
    Ref<NSObject> object = initializer(this);
    frame.done = true;
    state.decoded[uid] = { DecodingState::Done, object };
    return object;
}

NSNumber* NSKeyedUnarchiver::numberForKey(NSString* key, const char* selector) const
{
    NSObject* value = archivedValueForKey(key, selector);
    if (!value)
        return nullptr;
    auto* number = dyn_cast<NSNumber>(value);
    if (!number)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver %s]: value for key (%@) is not a number", selector, key);
    return number;
}

int32_t NSKeyedUnarchiver::int32ForKey(NSString* key, const char* selector) const
{
    NSNumber* number = numberForKey(key, selector);
    if (!number)
        return 0;
    long long value = number->longLongValue();
    bool isReal = number->kind() == NSNumber::Kind::Float || number->kind() == NSNumber::Kind::Double;
    if (isReal) {
        double real = number->doubleValue();
        if (!(real >= INT32_MIN && real <= INT32_MAX))
            NSException::raise(NSRangeException, "*** -[NSKeyedUnarchiver %s]: value (%f) for key (%@) too large to fit in 32-bit integer", selector, real, key);
        return static_cast<int32_t>(real);
    }
    if (number->kind() == NSNumber::Kind::UnsignedLongLong && number->unsignedLongLongValue() > INT32_MAX)
        value = INT64_MAX;
    if (value < INT32_MIN || value > INT32_MAX)
        NSException::raise(NSRangeException, "*** -[NSKeyedUnarchiver %s]: value (%lld) for key (%@) too large to fit in 32-bit integer", selector, value, key);
    return static_cast<int32_t>(value);
}

bool NSKeyedUnarchiver::decodeBoolForKey(NSString* key)
{
    NSNumber* number = numberForKey(key, "decodeBoolForKey:");
    return number && number->boolValue();
}

int NSKeyedUnarchiver::decodeIntForKey(NSString* key)
{
    return int32ForKey(key, "decodeIntForKey:");
}

int32_t NSKeyedUnarchiver::decodeInt32ForKey(NSString* key)
{
    return int32ForKey(key, "decodeInt32ForKey:");
}

NSInteger NSKeyedUnarchiver::decodeIntegerForKey(NSString* key)
{
    return int32ForKey(key, "decodeIntegerForKey:");
}

int64_t NSKeyedUnarchiver::decodeInt64ForKey(NSString* key)
{
    NSNumber* number = numberForKey(key, "decodeInt64ForKey:");
    if (!number)
        return 0;
    if (number->kind() == NSNumber::Kind::Float || number->kind() == NSNumber::Kind::Double) {
        double real = number->doubleValue();
        // 2^63 itself does not fit.
        if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0))
            NSException::raise(NSRangeException, "*** -[NSKeyedUnarchiver decodeInt64ForKey:]: value (%f) for key (%@) too large to fit in 64-bit integer", real, key);
        return static_cast<int64_t>(real);
    }
    return number->longLongValue();
}

float NSKeyedUnarchiver::decodeFloatForKey(NSString* key)
{
    NSNumber* number = numberForKey(key, "decodeFloatForKey:");
    return number ? number->floatValue() : 0;
}

double NSKeyedUnarchiver::decodeDoubleForKey(NSString* key)
{
    NSNumber* number = numberForKey(key, "decodeDoubleForKey:");
    return number ? number->doubleValue() : 0;
}

const uint8_t* NSKeyedUnarchiver::decodeBytesForKey(NSString* key, NSUInteger* returnedLength)
{
    NSObject* value = archivedValueForKey(key, "decodeBytesForKey:returnedLength:");
    auto* data = dyn_cast<NSData>(value);
    if (value && !data)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSKeyedUnarchiver decodeBytesForKey:returnedLength:]: value for key (%@) is not data", key);
    if (returnedLength)
        *returnedLength = data ? data->length() : 0;
    return data && data->length() ? static_cast<const uint8_t*>(data->bytes()) : nullptr;
}
