// HVPreferences.h: settings kept in one preference domain.
//
// The app preferences (appPreferences, no ID) are the application's own
// domain, the one the standard user defaults use. A store with an ID keeps
// the domain of that name: the signed-in user's (HVUserPreferences), a
// session's ("<user id>.session") or any other. A store registered with
// the app preferences is a suite of the application's search list, and its
// reads go through that list (the application's domain first).
//
// Writes stay in the platform's preference cache and are flushed by one
// synchronize 15 seconds after the last change, from a timer on the
// default-priority global queue. Any thread: the platform's preference calls
// are safe to use concurrently; change announcements run on the writer's
// thread.
#pragma once

#include <HVFoundation/HVInvalidating.h>

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <atomic>

class NSArray;
class NSData;
class NSDictionary;
class dispatch_source_s;

class HVPreferences : public NSObject, public HVInvalidating {
    OBJC_CLASS(HVPreferences, NSObject, HVInvalidating)
public:
    // The app preferences' kind of store (no ID); appPreferences is the
    // shared one.
    HVPreferences();
    explicit HVPreferences(NSString* ID);
    ~HVPreferences() override;

    static HVPreferences* appPreferences();
    static Ref<HVPreferences> preferencesWithID(NSString* ID);

    // The preference domain; nil for the app preferences.
    NSString* ID() const { return m_ID.get(); }

    Ref<NSObject> objectForKey(NSString* key) const;
    // A nil object removes the key; either way key-value observers of the
    // key hear the change. A value that is not a property list raises
    // NSInvalidArgumentException.
    void setObject(NSObject* object, NSString* key);
    // Removes the key without a change announcement.
    void removeObjectForKey(NSString* key);

    // The stored object when it is of that class, otherwise nil.
    Ref<NSString> stringForKey(NSString* key) const;
    Ref<NSArray> arrayForKey(NSString* key) const;
    Ref<NSDictionary> dictionaryForKey(NSString* key) const;
    Ref<NSData> dataForKey(NSString* key) const;
    // A stored number's value; NO or 0 for anything else.
    bool boolForKey(NSString* key) const;
    int32_t integerForKey(NSString* key) const;
    float floatForKey(NSString* key) const;
    double doubleForKey(NSString* key) const;
    void setBool(bool value, NSString* key);
    void setInteger(int32_t value, NSString* key);
    void setFloat(float value, NSString* key);
    void setDouble(double value, NSString* key);

    // Removes every key of the domain and synchronizes at once.
    void clear();
    // Writes the domain's changes now, on the caller's thread.
    void synchronize();
    void registerWithAppPreferences();
    void unregisterFromAppPreferences();
    bool isRegisteredWithAppPreferences() const { return m_registered; }
    // Every key and value of the domain.
    Ref<NSDictionary> dictionaryRepresentation() const;

    // Marks the store invalid, clears it and unregisters it; it keeps
    // working afterwards.
    void invalidate() override;
    bool isValid() const override { return !m_invalidated; }

    dispatch_source_s* timer() const EXCLUDES(m_timerLock);
    void setTimer(Ref<dispatch_source_s> timer) EXCLUDES(m_timerLock);

    // Key-value coding reads and writes preferences.
    Ref<NSObject> valueForKey(NSString* key) const override { return objectForKey(key); }
    void setValueForKey(NSObject* value, NSString* key) override { setObject(value, key); }

    Ref<NSString> description() const override;
    Ref<NSString> debugDescription() const override;

private:
    NSString* domain() const;
    void scheduleSynchronization() EXCLUDES(m_timerLock);

    const Ref<NSString> m_ID;
    std::atomic<bool> m_registered { false };
    mutable Lock m_timerLock;
    Ref<dispatch_source_s> m_timer GUARDED_BY(m_timerLock);
    std::atomic<bool> m_invalidated { false };
};

// Each removes the key when the value equals the default (the same truth
// value, number, or an object isEqual to it) and stores it otherwise.
void HVPreferencesSetBoolOrRemove(HVPreferences* preferences, NSString* key, bool value, bool defaultValue);
void HVPreferencesSetIntegerOrRemove(HVPreferences* preferences, NSString* key, int32_t value, int32_t defaultValue);
void HVPreferencesSetDoubleOrRemove(HVPreferences* preferences, NSString* key, double value, double defaultValue);
void HVPreferencesSetObjectOrRemove(HVPreferences* preferences, NSString* key, NSObject* value, NSObject* defaultValue);
