// NSBundle.cpp
#include <Foundation/NSBundle.h>

#include "ServicesInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSPropertyListSerialization.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

OBJC_REGISTER_CLASS(NSBundle)

namespace {

Lock bundlesLock;
std::map<std::string, Ref<NSBundle>>& bundlesByPath() REQUIRES(bundlesLock)
{
    static auto* bundles = new std::map<std::string, Ref<NSBundle>>();
    return *bundles;
}

std::string normalizedPath(std::string path)
{
    if (!path.empty() && path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

Ref<NSObject> readPropertyListFile(const std::string& path)
{
    auto contents = services::readFile(path);
    if (!contents)
        return nullptr;
    Ref<NSData> data = make<NSData>(contents->data(), static_cast<NSUInteger>(contents->size()));
    return NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, nullptr);
}

std::string canonicalLanguage(const std::string& name)
{
    Ref<NSString> string = NSString::stringWithUTF8String(name);
    Ref<NSString> canonical = string ? NSLocale::canonicalLanguageIdentifierFromString(string) : nullptr;
    return canonical ? canonical->utf8() : name;
}

// "zh-Hans-CN" -> "zh-Hans" -> "zh".
std::vector<std::string> fallbacksOf(const std::string& language)
{
    std::vector<std::string> chain { language };
    std::string current = language;
    for (size_t dash; (dash = current.find_last_of('-')) != std::string::npos;) {
        current.resize(dash);
        chain.push_back(current);
    }
    return chain;
}

std::vector<std::string> stringsOf(NSArray* array)
{
    std::vector<std::string> strings;
    if (!array)
        return strings;
    for (NSObject* element : *array) {
        if (auto* string = dyn_cast<NSString>(element))
            strings.push_back(string->utf8());
    }
    return strings;
}

Ref<NSArray> arrayOf(const std::vector<std::string>& strings)
{
    Ref<NSMutableArray> array = make<NSMutableArray>();
    for (const std::string& string : strings) {
        if (Ref<NSString> value = NSString::stringWithUTF8String(string))
            array->addObject(value);
    }
    return array;
}

std::vector<std::string> matchLocalizations(const std::vector<std::string>& available, const std::vector<std::string>& preferences)
{
    std::vector<std::string> matched;
    auto add = [&](const std::string& localization) {
        if (std::find(matched.begin(), matched.end(), localization) == matched.end())
            matched.push_back(localization);
    };
    for (const std::string& preference : preferences) {
        bool found = false;
        for (const std::string& candidate : fallbacksOf(canonicalLanguage(preference))) {
            for (const std::string& localization : available) {
                if (localization != "Base" && canonicalLanguage(localization) == candidate) {
                    add(localization);
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        if (found)
            continue;
        // A regional localization of the preferred language ("en" finds "en-GB").
        std::string language = fallbacksOf(canonicalLanguage(preference)).back();
        for (const std::string& localization : available) {
            if (localization != "Base" && fallbacksOf(canonicalLanguage(localization)).back() == language) {
                add(localization);
                break;
            }
        }
    }
    return matched;
}

}

NSBundle::NSBundle(NSString* path)
    : m_path(path ? path->copy() : NSString::string())
{
}

NSBundle::~NSBundle() = default;

Ref<NSBundle> NSBundle::mainBundle()
{
    std::string path;
    if (auto configured = services::environmentValue("TRELLION_BUNDLE"); configured && !configured->empty())
        path = *configured;
    else {
        char executable[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
        std::string file = length > 0 ? std::string(executable, static_cast<size_t>(length)) : std::string(".");
        size_t slash = file.find_last_of('/');
        path = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : file.substr(0, slash));
    }
    path = normalizedPath(path);
    Locker locker { bundlesLock };
    Ref<NSBundle>& bundle = bundlesByPath()[path];
    if (!bundle) {
        Ref<NSString> pathString = NSString::stringWithUTF8String(path);
        bundle = make<NSBundle>(pathString ? pathString.get() : NSString::string().get());
    }
    return bundle;
}

Ref<NSBundle> NSBundle::bundleWithPath(NSString* path)
{
    if (!path || !path->length())
        return nullptr;
    std::string normalized = normalizedPath(path->utf8());
    if (!isDirectory(normalized))
        return nullptr;
    Locker locker { bundlesLock };
    Ref<NSBundle>& bundle = bundlesByPath()[normalized];
    if (!bundle)
        bundle = make<NSBundle>(NSString::stringWithUTF8String(normalized).get());
    return bundle;
}

Ref<NSDictionary> NSBundle::infoDictionary() const
{
    Locker locker { m_lock };
    if (!m_infoDictionary) {
        Ref<NSObject> plist = readPropertyListFile(m_path->utf8() + "/Info.plist");
        auto* dictionary = dyn_cast<NSDictionary>(plist.get());
        m_infoDictionary = dictionary ? Ref<NSDictionary>(dictionary) : make<NSDictionary>();
    }
    return m_infoDictionary;
}

Ref<NSString> NSBundle::bundleIdentifier() const
{
    Ref<NSDictionary> info = infoDictionary();
    return dyn_cast<NSString>(info->objectForKey(NSSTR("CFBundleIdentifier")));
}

Ref<NSString> NSBundle::developmentLocalization() const
{
    Ref<NSDictionary> info = infoDictionary();
    return dyn_cast<NSString>(info->objectForKey(NSSTR("CFBundleDevelopmentRegion")));
}

Ref<NSArray> NSBundle::localizations() const
{
    Locker locker { m_lock };
    if (!m_localizations) {
        std::vector<std::string> names;
        if (DIR* directory = opendir(m_path->UTF8String())) {
            while (dirent* entry = readdir(directory)) {
                std::string name = entry->d_name;
                if (name.size() > 6 && name.ends_with(".lproj") && isDirectory(m_path->utf8() + "/" + name))
                    names.push_back(name.substr(0, name.size() - 6));
            }
            closedir(directory);
        }
        std::sort(names.begin(), names.end());
        m_localizations = arrayOf(names);
    }
    return m_localizations;
}

Ref<NSArray> NSBundle::preferredLocalizationsFromArray(NSArray* localizations)
{
    return preferredLocalizationsFromArray(localizations, NSLocale::preferredLanguages());
}

Ref<NSArray> NSBundle::preferredLocalizationsFromArray(NSArray* localizations, NSArray* preferences)
{
    return arrayOf(matchLocalizations(stringsOf(localizations), stringsOf(preferences)));
}

Ref<NSArray> NSBundle::preferredLocalizations() const
{
    std::vector<std::string> available = stringsOf(localizations());
    std::vector<std::string> matched = matchLocalizations(available, stringsOf(NSLocale::preferredLanguages()));
    if (matched.empty()) {
        Ref<NSString> development = developmentLocalization();
        std::vector<std::string> fallback = development ? matchLocalizations(available, { development->utf8() }) : std::vector<std::string>();
        if (!fallback.empty())
            matched.push_back(fallback.front());
        else {
            for (const std::string& localization : available) {
                if (localization != "Base") {
                    matched.push_back(localization);
                    break;
                }
            }
        }
    }
    return arrayOf(matched);
}

std::vector<std::string> NSBundle::searchLocalizations() const
{
    std::vector<std::string> search = stringsOf(preferredLocalizations());
    if (Ref<NSString> development = developmentLocalization()) {
        for (const std::string& localization : matchLocalizations(stringsOf(localizations()), { development->utf8() })) {
            if (std::find(search.begin(), search.end(), localization) == search.end())
                search.push_back(localization);
        }
    }
    return search;
}

Ref<NSString> NSBundle::pathForResource(NSString* name, NSString* type) const
{
    return pathForResource(name, type, nullptr);
}

std::vector<std::string> NSBundle::resourceDirectories(NSString* subdirectory) const
{
    std::string base = m_path->utf8();
    std::string sub = subdirectory && subdirectory->length() ? "/" + subdirectory->utf8() : std::string();
    std::vector<std::string> directories;
    for (const std::string& localization : searchLocalizations())
        directories.push_back(base + "/" + localization + ".lproj" + sub);
    directories.push_back(base + "/Base.lproj" + sub);
    directories.push_back(base + sub);
    return directories;
}

// The names of the files of a directory with the extension, sorted.
static std::vector<std::string> filesWithExtension(const std::string& directory, const std::string& extension)
{
    std::vector<std::string> names;
    if (DIR* handle = opendir(directory.c_str())) {
        while (dirent* entry = readdir(handle)) {
            std::string file = entry->d_name;
            if (file.size() > extension.size() + 1 && file.ends_with("." + extension) && isFile(directory + "/" + file))
                names.push_back(file);
        }
        closedir(handle);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Ref<NSString> NSBundle::pathForResource(NSString* name, NSString* type, NSString* subdirectory) const
{
    std::vector<std::string> directories = resourceDirectories(subdirectory);
    std::string extension = type && type->length() ? type->utf8() : std::string();
    if (!name || !name->length()) {
        if (extension.empty())
            return nullptr;
        for (const std::string& directory : directories) {
            std::vector<std::string> names = filesWithExtension(directory, extension);
            if (!names.empty())
                return NSString::stringWithUTF8String(directory + "/" + names.front());
        }
        return nullptr;
    }
    std::string file = name->utf8();
    if (!extension.empty())
        file += "." + extension;
    for (const std::string& directory : directories) {
        std::string candidate = directory + "/" + file;
        if (isFile(candidate) || isDirectory(candidate))
            return NSString::stringWithUTF8String(candidate);
    }
    return nullptr;
}

Ref<NSArray> NSBundle::pathsForResourcesOfType(NSString* type, NSString* subdirectory) const
{
    Ref<NSMutableArray> paths = NSMutableArray::array();
    std::string extension = type && type->length() ? type->utf8() : std::string();
    if (extension.empty())
        return paths;
    std::set<std::string> seen;
    for (const std::string& directory : resourceDirectories(subdirectory)) {
        for (const std::string& file : filesWithExtension(directory, extension)) {
            if (seen.insert(file).second)
                paths->addObject(NSString::stringWithUTF8String(directory + "/" + file));
        }
    }
    return paths;
}

Ref<NSDictionary> NSBundle::stringsTable(const std::string& table) const
{
    std::vector<std::string> directories;
    for (const std::string& localization : searchLocalizations())
        directories.push_back(localization + ".lproj");
    directories.push_back("Base.lproj");
    directories.push_back("");
    for (const std::string& directory : directories) {
        std::string key = directory + "/" + table;
        {
            Locker locker { m_lock };
            auto cached = m_tables.find(key);
            if (cached != m_tables.end()) {
                if (cached->second)
                    return cached->second;
                continue;
            }
        }
        std::string path = m_path->utf8() + (directory.empty() ? "" : "/" + directory) + "/" + table + ".strings";
        Ref<NSDictionary> strings;
        if (isFile(path)) {
            Ref<NSObject> plist = readPropertyListFile(path);
            auto* dictionary = dyn_cast<NSDictionary>(plist.get());
            strings = dictionary ? Ref<NSDictionary>(dictionary) : make<NSDictionary>();
        }
        Locker locker { m_lock };
        m_tables[key] = strings;
        if (strings)
            return strings;
    }
    return nullptr;
}

Ref<NSString> NSBundle::localizedStringForKey(NSString* key, NSString* value, NSString* table) const
{
    Ref<NSString> fallback = value && value->length() ? Ref<NSString>(value) : (key ? Ref<NSString>(key) : NSString::string());
    if (!key)
        return fallback;
    std::string tableName = table && table->length() ? table->utf8() : std::string("Localizable");
    if (Ref<NSDictionary> strings = stringsTable(tableName)) {
        if (auto* localized = dyn_cast<NSString>(strings->objectForKey(key)))
            return localized;
    }
    return fallback;
}

Ref<NSDictionary> NSBundle::localizedInfoDictionary() const
{
    Ref<NSDictionary> strings = stringsTable("InfoPlist");
    return strings ? strings : make<NSDictionary>();
}

Ref<NSObject> NSBundle::objectForInfoDictionaryKey(NSString* key) const
{
    if (!key)
        return nullptr;
    if (NSObject* localized = localizedInfoDictionary()->objectForKey(key))
        return localized;
    return infoDictionary()->objectForKey(key);
}

Ref<NSString> NSBundle::description() const
{
    return NSString::stringWithFormat("NSBundle <%@> (not yet loaded)", m_path);
}

Ref<NSString> NSLocalizedString(NSString* key, NSString* comment)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, NSSTR(""), nullptr);
}

Ref<NSString> NSLocalizedStringFromTable(NSString* key, NSString* table, NSString* comment)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, NSSTR(""), table);
}

Ref<NSString> NSLocalizedStringFromTableInBundle(NSString* key, NSString* table, NSBundle* bundle, NSString* comment)
{
    return (bundle ? Ref<NSBundle>(bundle) : NSBundle::mainBundle())->localizedStringForKey(key, NSSTR(""), table);
}
