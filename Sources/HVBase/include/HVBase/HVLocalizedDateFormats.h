// HVLocalizedDateFormats.h: date formats of the user's locale for a fixed
// list of templates (skeletons such as "MMMd").
//
// The formats are built in the background at creation and again whenever
// the locale, the calendar or the 12/24-hour setting changes; after such a
// rebuild HVLocalizedDateFormatsChangedNotification is posted on the main
// thread with this object as sender. May be used from any thread.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>
#include <dispatch/group.h>

class NSArray;
class NSDictionary;
class NSNotification;

extern NSString* const HVLocalizedDateFormatsChangedNotification;

class HVLocalizedDateFormats : public NSObject {
    OBJC_CLASS(HVLocalizedDateFormats, NSObject)
public:
    // initWithTemplates: starts the first build.
    explicit HVLocalizedDateFormats(NSArray* templates);
    ~HVLocalizedDateFormats() override;

    // The localized format of a template of the list (nil for any other);
    // waits for the first build when it has not finished yet.
    Ref<NSString> formatForTemplate(NSString* dateTemplate) const;

    // Template -> format; nil until the first build is done. Replaced whole.
    Ref<NSDictionary> formats() const EXCLUDES(m_formatsLock);
    void setFormats(NSDictionary* formats) EXCLUDES(m_formatsLock);

    // The locale-changed and user-defaults-changed notifications.
    void _onCalendarChanged(NSNotification* notification);

private:
    void _initializeFormats();
    void _updateFormatsIfNeeded();
    // Off the main thread only.
    void _rebuildFormatTemplates();

    const dispatch_group_t m_formatsInitializingGroup;
    const Ref<NSArray> m_templates;
    // The locale state the formats were last scheduled for; guarded by the
    // object's own lock (OBJC_SYNCHRONIZED).
    Ref<NSString> m_cacheKey;
    mutable Lock m_formatsLock;
    Ref<NSDictionary> m_formats GUARDED_BY(m_formatsLock);
};
