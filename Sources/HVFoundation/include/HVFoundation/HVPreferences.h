// HVPreferences.h: one user's preferences, a property-list domain of the
// application's defaults (Library/Preferences/<domainName>.plist).
//
// Values are read from memory; each change is announced to key-value
// observers of the key and written to the domain in the background soon
// after, on one serial queue shared by all instances. Any thread.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

class NSMutableDictionary;

class HVPreferences : public NSObject {
    OBJC_CLASS(HVPreferences, NSObject)
public:
    // Reads the domain's stored values. The name must be a valid domain
    // name (no "/", not "." or "..").
    explicit HVPreferences(NSString* domainName);
    ~HVPreferences() override;

    NSString* domainName() const { return m_domainName.get(); }

    // The stored value, or nil.
    Ref<NSObject> objectForKey(NSString* key) const EXCLUDES(m_lock);
    // Stores a property-list value (nil removes the key), with will/did
    // change notifications for the key around it, and schedules a write.
    void setObject(NSObject* value, NSString* key) EXCLUDES(m_lock);
    // Writes pending changes now.
    void synchronize() EXCLUDES(m_lock);

    // Observers of a key read the stored value.
    Ref<NSObject> valueForUndefinedKey(NSString* key) const override;

private:
    void scheduleWrite() EXCLUDES(m_lock);
    void write() EXCLUDES(m_lock);

    Ref<NSString> m_domainName;
    mutable Lock m_lock;
    Ref<NSMutableDictionary> m_values GUARDED_BY(m_lock);
    bool m_writeScheduled GUARDED_BY(m_lock) { false };
};
