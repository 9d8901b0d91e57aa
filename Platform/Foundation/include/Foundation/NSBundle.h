// NSBundle.h: a directory of resources with an Info.plist and localized
// resources in <language>.lproj subdirectories.
//
// The main bundle is the directory named by the environment variable
// TRELLION_BUNDLE, else the executable's directory. Bundles are made once
// per path and may be used from any thread.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <map>
#include <string>
#include <vector>

class NSArray;
class NSDictionary;

class NSBundle : public NSObject {
    OBJC_CLASS(NSBundle, NSObject)
public:
    // Use bundleWithPath (one bundle per path).
    explicit NSBundle(NSString* path);
    ~NSBundle() override;

    static Ref<NSBundle> mainBundle();
    // Nil when the path is not a directory.
    static Ref<NSBundle> bundleWithPath(NSString* path);

    Ref<NSString> bundlePath() const { return m_path; }
    // Resources live in the bundle's directory itself.
    Ref<NSString> resourcePath() const { return m_path; }

    // CFBundleIdentifier of the Info dictionary.
    Ref<NSString> bundleIdentifier() const;
    // Info.plist (XML or binary); empty when there is none.
    Ref<NSDictionary> infoDictionary() const;
    // InfoPlist.strings of the preferred localization.
    Ref<NSDictionary> localizedInfoDictionary() const;
    // The localized value, else the Info dictionary's.
    Ref<NSObject> objectForInfoDictionaryKey(NSString* key) const;

    // name.type looked up in the preferred localizations' .lproj
    // directories, then Base.lproj, then the bundle's directory (each with
    // the subdirectory when one is given). A nil or empty name finds the
    // first file of the type.
    Ref<NSString> pathForResource(NSString* name, NSString* type) const;
    Ref<NSString> pathForResource(NSString* name, NSString* type, NSString* subdirectory) const;
    // pathsForResourcesOfType:inDirectory: every file of the type in those
    // directories, a name found in an earlier one hiding the later ones.
    Ref<NSArray> pathsForResourcesOfType(NSString* type, NSString* subdirectory) const;

    // The value for the key in <table>.strings (table nil or empty:
    // Localizable) of the first preferred localization that has the table;
    // a missing key gives the value when it is not empty, else the key.
    Ref<NSString> localizedStringForKey(NSString* key, NSString* value, NSString* table) const;

    // The names of the .lproj directories ("en", "fr", "Base" ...), sorted.
    Ref<NSArray> localizations() const;
    // The bundle's localizations in the order of NSLocale's preferred
    // languages; the development localization when none matches.
    Ref<NSArray> preferredLocalizations() const;
    // CFBundleDevelopmentRegion of the Info dictionary.
    Ref<NSString> developmentLocalization() const;

    static Ref<NSArray> preferredLocalizationsFromArray(NSArray* localizations);
    static Ref<NSArray> preferredLocalizationsFromArray(NSArray* localizations, NSArray* preferences);

    Ref<NSString> description() const override;

private:
    // Localizations to search, best first, ending with the development one.
    std::vector<std::string> searchLocalizations() const;
    std::vector<std::string> resourceDirectories(NSString* subdirectory) const;
    Ref<NSDictionary> stringsTable(const std::string& table) const;

    Ref<NSString> m_path;
    mutable Lock m_lock;
    mutable Ref<NSDictionary> m_infoDictionary GUARDED_BY(m_lock);
    mutable Ref<NSArray> m_localizations GUARDED_BY(m_lock);
    // Keyed by "<localization>/<table>".
    mutable std::map<std::string, Ref<NSDictionary>> m_tables GUARDED_BY(m_lock);
};

// The main bundle's string for the key (comments are for translators).
Ref<NSString> NSLocalizedString(NSString* key, NSString* comment);
Ref<NSString> NSLocalizedStringFromTable(NSString* key, NSString* table, NSString* comment);
Ref<NSString> NSLocalizedStringFromTableInBundle(NSString* key, NSString* table, NSBundle* bundle, NSString* comment);
