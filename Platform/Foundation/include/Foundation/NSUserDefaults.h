// NSUserDefaults.h: the application's preferences.
//
// Values are looked up in the application's domain (named by the main
// bundle's identifier, else the process name), persisted as a property list
// at <container>/Library/Preferences/<domain>.plist, and then in the
// registration domain (registerDefaults, never persisted). The file is read
// at first use and written in the background after each change (atomically:
// a temporary file and a rename); synchronize writes at once. Every change
// posts NSUserDefaultsDidChangeNotification with the defaults as the object.
// Values must be property lists (strings, numbers, data, dates, arrays,
// dictionaries with string keys) and are stored as immutable copies. An
// instance may be used from any thread.
#pragma once

#include <Foundation/NSString.h>

#include <ObjC/Lock.h>

class NSArray;
class NSData;
class NSDictionary;
class NSMutableDictionary;

extern NSString* const NSUserDefaultsDidChangeNotification;
extern NSString* const NSRegistrationDomain;

class NSUserDefaults : public NSObject {
    OBJC_CLASS(NSUserDefaults, NSObject)
public:
    // The application's domain in the container of this moment.
    NSUserDefaults();
    ~NSUserDefaults() override;

    static Ref<NSUserDefaults> standardUserDefaults();
    // Writes pending changes and forgets the shared instance, so that the
    // next standardUserDefaults reads the container of that moment.
    static void resetStandardUserDefaults();

    Ref<NSObject> objectForKey(NSString* key) const;
    // A nil value removes the key; a value that is not a property list
    // raises NSInvalidArgumentException.
    void setObject(NSObject* value, NSString* key);
    void removeObjectForKey(NSString* key);

    // Typed reads: nil or zero when the value is missing or of another kind;
    // strings convert to numbers and numbers to strings, as on the platform.
    Ref<NSString> stringForKey(NSString* key) const;
    Ref<NSArray> arrayForKey(NSString* key) const;
    Ref<NSArray> stringArrayForKey(NSString* key) const;
    Ref<NSDictionary> dictionaryForKey(NSString* key) const;
    Ref<NSData> dataForKey(NSString* key) const;
    NSInteger integerForKey(NSString* key) const;
    float floatForKey(NSString* key) const;
    double doubleForKey(NSString* key) const;
    bool boolForKey(NSString* key) const;

    void setInteger(NSInteger value, NSString* key);
    void setFloat(float value, NSString* key);
    void setDouble(double value, NSString* key);
    void setBool(bool value, NSString* key);

    // Adds to the registration domain.
    void registerDefaults(NSDictionary* registrationDictionary);
    // Both domains merged, the application's values winning.
    Ref<NSDictionary> dictionaryRepresentation() const;
    // Writes pending changes, or re-reads the file when there are none;
    // false when the file could not be written.
    bool synchronize();

    // Domains by name (a domain name is a file name in Library/Preferences:
    // no "/", not "." or ".."). The application's domain is this instance's.
    Ref<NSDictionary> persistentDomainForName(NSString* domainName) const;
    void setPersistentDomain(NSDictionary* domain, NSString* domainName);
    void removePersistentDomainForName(NSString* domainName);

private:
    void loadLocked() const REQUIRES(m_lock);
    bool writeLocked() REQUIRES(m_lock);
    void scheduleWriteLocked() REQUIRES(m_lock);
    void didChange();
    std::string pathForDomain(const std::string& name) const;

    mutable Lock m_lock;
    std::string m_domainName;
    std::string m_container;
    mutable bool m_loaded GUARDED_BY(m_lock) { false };
    mutable Ref<NSMutableDictionary> m_application GUARDED_BY(m_lock);
    Ref<NSMutableDictionary> m_registration GUARDED_BY(m_lock);
    bool m_dirty GUARDED_BY(m_lock) { false };
    bool m_writeScheduled GUARDED_BY(m_lock) { false };
};
