#include <HVBase/HVCoreLocale.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVImagePathVariants.h>
#include <HVBase/HVTrace.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSObjCRuntime.h>
#include <ObjC/Runtime.h>
#include <UIKit/UIImage.h>
#include <UIKit/UITextInputMode.h>

#include <string>

OBJC_REGISTER_CLASS(HVCoreLocaleExtras)

namespace {

NSMutableDictionary* bundleCache()
{
    static NSMutableDictionary* cache = NSMutableDictionary::dictionary().leakRef();
    return cache;
}

NSMutableDictionary* localizationCache()
{
    static NSMutableDictionary* cache = NSMutableDictionary::dictionary().leakRef();
    return cache;
}

struct ResourcePathCache {
    NSMutableDictionary* paths;
    NSFileManager* fileManager;
};

ResourcePathCache& resourcePathCache()
{
    static ResourcePathCache cache { NSMutableDictionary::dictionary().leakRef(), make<NSFileManager>().leakRef() };
    return cache;
}

bool isEmpty(NSString* string)
{
    return !string || !string->length();
}

bool containsString(NSString* string, const char* search)
{
    return string && string->rangeOfString(NSString::stringWithUTF8String(search).get()).location != NSNotFound;
}

} // namespace

bool HVLocaleCacheValue(NSMutableDictionary* cache, NSString* firstKey, NSString* secondKey, const std::function<Ref<NSObject>()>& compute, Ref<NSObject>* value)
{
    NSString* outerKey = firstKey ? firstKey : NSSTR("mainBundle");
    NSMutableDictionary* table = cache;
    NSString* key = outerKey;
    if (secondKey) {
        auto* inner = dyn_cast<NSMutableDictionary>(cache->objectForKey(outerKey));
        if (!inner) {
            Ref<NSMutableDictionary> created = NSMutableDictionary::dictionary();
            cache->setObject(created.get(), outerKey);
            inner = created.get();
        }
        table = inner;
        key = secondKey;
    }
    Ref<NSObject> stored = table->objectForKey(key);
    if (!stored) {
        stored = compute();
        if (!stored)
            stored = NSNull::null();
        table->setObject(stored.get(), key);
    }
    bool found = stored.get() != NSNull::null();
    if (value)
        *value = found ? stored : nullptr;
    return found;
}

Ref<NSBundle> HVResourceBundleNamed(NSString* bundleName, NSString* className)
{
    if (isEmpty(bundleName) || isEmpty(className))
        return NSBundle::mainBundle();
    NSMutableDictionary* cache = bundleCache();
    Ref<NSObject> value;
    {
        ObjCSynchronizedScope lock(cache);
        HVLocaleCacheValue(cache, bundleName, nullptr, [&]() -> Ref<NSObject> {
            Class clazz = NSClassFromString(className);
            HVAssertWithConditionText(clazz, "(clazz != ((void *)0))", "Specified primary class (%@) does not exist in this application.  Either add it or choose a different one.", className);
            if (!clazz)
                return nullptr;
            // Every class of the process lives in the main executable.
            Ref<NSBundle> classBundle = NSBundle::mainBundle();
            Ref<NSString> path = classBundle->resourcePath()->stringByAppendingPathComponent(bundleName);
            Ref<NSBundle> foundBundle = NSBundle::bundleWithPath(path.get());
            HVAssert(foundBundle, "Bundle at path %@ not found; add it to this project or a library bundle!", path);
            return foundBundle;
        }, &value);
    }
    Ref<NSBundle> bundle(dyn_cast<NSBundle>(value.get()));
    HVAssert(bundle, "Bundle %@ not found! Did you forget to add it to your project?", bundleName);
    return bundle;
}

Ref<NSBundle> HVLocalizationBundleForLanguages(NSBundle* bundle, NSArray* languages)
{
    if (!bundle || !languages)
        return nullptr;
    Ref<NSString> bundleKey = NSString::stringWithFormat("file://%@/", bundle->bundlePath());
    NSMutableDictionary* cache = localizationCache();
    for (NSUInteger index = 0; index < languages->count(); ++index) {
        auto* language = dyn_cast<NSString>(languages->objectAtIndex(index));
        if (!language)
            continue;
        Ref<NSObject> value;
        bool found;
        {
            ObjCSynchronizedScope lock(cache);
            found = HVLocaleCacheValue(cache, bundleKey.get(), language, [&]() -> Ref<NSObject> {
                Ref<NSString> path = bundle->pathForResource(language, NSSTR("lproj"));
                return path ? NSBundle::bundleWithPath(path.get()) : nullptr;
            }, &value);
        }
        if (found) {
            HVAssertWithConditionText(value->isKindOfClass(NSBundle::classObject()), "([lprojBundle isKindOfClass:[NSBundle class]])");
            if (auto* lprojBundle = dyn_cast<NSBundle>(value.get()))
                return lprojBundle;
        }
    }
    return nullptr;
}

Ref<NSString> HVCoreLocaleLocalizedStringFromBundle(NSString* text, NSString* description, NSString* bundleName, NSString* className, NSDictionary* localeComponents)
{
    HVAssertWithConditionText(text && !containsString(text, "|"), "(NSNotFound == [string rangeOfString:@\"|\"].location)");
    HVAssertWithConditionText(description && !containsString(description, "|"), "(NSNotFound == [description rangeOfString:@\"|\"].location)");
    // A nil text or description counts as empty.
    NSString* value = text ? text : NSSTR("");
    Ref<NSString> key = NSString::stringWithFormat("%@|%@", value, description ? description : NSSTR(""));

    Ref<NSBundle> bundle = HVResourceBundleNamed(bundleName, className);
    if (localeComponents) {
        if (auto* language = dyn_cast<NSString>(localeComponents->objectForKey(NSLocaleLanguageCode))) {
            if (Ref<NSBundle> localized = HVLocalizationBundleForLanguages(bundle.get(), NSArray::arrayWithObject(language).get()))
                bundle = localized;
        }
    }
    if (!bundle)
        return Ref<NSString>(value);
    Ref<NSString> result = bundle->localizedStringForKey(key.get(), value, nullptr);
    // The bundle answers a missing key with the key when the default is empty.
    if (!value->length() && result && result->isEqualToString(key.get()))
        return Ref<NSString>(value);
    return result;
}

Ref<NSString> HVResourcePathInBundle(NSString* fileName, NSString* bundleName, NSString* className, int relative, bool assertWhenMissing)
{
    ResourcePathCache& cache = resourcePathCache();
    Ref<NSObject> value;
    {
        ObjCSynchronizedScope lock(cache.paths);
        HVLocaleCacheValue(cache.paths, bundleName, fileName ? fileName : NSSTR(""), [&]() -> Ref<NSObject> {
            Ref<NSBundle> bundle = HVResourceBundleNamed(bundleName, className);
            Ref<NSString> bundlePath = bundle ? bundle->bundlePath() : nullptr;
            HVAssertWithConditionText(bundlePath && bundlePath->length() > 0, "(bundlePath.length > 0)");
            if (isEmpty(bundlePath.get()))
                return nullptr;
            Ref<NSString> path = bundlePath->stringByAppendingPathComponent(fileName ? fileName : NSSTR(""));
            if (relative != 1)
                return path;
            NSRange app = path->rangeOfString(NSSTR(".app/"));
            if (app.location != NSNotFound)
                return path->substringFromIndex(app.location + app.length);
            NSRange suffixRange = path->rangeOfString(NSSTR(".octest/"));
            if (suffixRange.location == NSNotFound)
                suffixRange = path->rangeOfString(NSSTR(".xctest/"));
            HVAssert(suffixRange.location != NSNotFound, "Path for resource %@ unrecognized", path);
            return HVFindImagePathForScreen(path.get());
        }, &value);
    }
    Ref<NSString> resourcePath(dyn_cast<NSString>(value.get()));
    if (assertWhenMissing)
        HVAssert(resourcePath, "Resource %@ in bundle %@ not found! Did you forget to install it?", fileName, bundleName);
    return resourcePath;
}

Ref<NSString> HVRequiredResourcePathInBundle(NSString* fileName, NSString* bundleName, NSString* className, int relative)
{
    return HVResourcePathInBundle(fileName, bundleName, className, relative, true);
}

Ref<UIImage> HVImageNamedInBundle(NSString* imageName, NSString* bundleName, NSString* className, bool assertWhenMissing)
{
    Ref<NSString> path = HVResourcePathInBundle(imageName, bundleName, className, 1, assertWhenMissing);
    if (assertWhenMissing)
        HVAssertWithConditionText(path && path->length() > 0, "(path.length > 0)");
    if (isEmpty(path.get()))
        return nullptr;
    // Named lookup: a path relative to the application bundle.
    Ref<UIImage> image;
    if (path->UTF8String()[0] != '/')
        image = UIImage::imageWithContentsOfFile(NSBundle::mainBundle()->bundlePath()->stringByAppendingPathComponent(path.get()).get());
    if (!image) {
        HVAssertWithConditionText(!containsString(path.get(), ".app/"), "([path rangeOfString:@\".app/\"].location == NSNotFound)", "Attempting to fetch uncached image at path %@", path);
        image = UIImage::imageWithContentsOfFile(path.get());
    }
    if (assertWhenMissing)
        HVAssert(image, "Image %@ not found in bundle %@; did you forget to add it to this project?", imageName, bundleName);
    return image;
}

Ref<UIImage> HVRequiredImageNamedInBundle(NSString* imageName, NSString* bundleName, NSString* className)
{
    return HVImageNamedInBundle(imageName, bundleName, className, true);
}

// MARK: - Common titles

namespace {

Ref<NSString> localized(const char* text, const char* description)
{
    return HVCoreLocaleLocalizedStringFromBundle(NSString::stringWithUTF8String(text).get(), NSString::stringWithUTF8String(description).get(), nullptr, nullptr, nullptr);
}

NSDictionary* commonTitles()
{
    static NSDictionary* table = [] {
        struct Row {
            const char* key;
            const char* text;
            const char* description;
        };
        static const Row rows[] = {
            { "Back", "Back", "Title for generic Back button" },
            { "Cancel", "Cancel", "Title for generic Cancel button." },
            { "OK", "OK", "Title for generic OK button." },
            { "Confirm", "Confirm", "Title for generic Confirm button." },
            { "Edit", "Edit", "Title for generic Edit button." },
            { "Done", "Done", "Title for generic Done button that dismisses a view. This needs to be a short string to avoid truncation." },
            { "Next", "Next", "Title for generic Next button that either goes to next element or next view. This needs to be a short string to avoid truncation." },
            { "Create", "Create", "Title for generic Create button that finishes current setup and creates a Group etc. This needs to be a short string to avoid truncation." },
            { "Like", "Like", "Like button title" },
            { "Unlike", "Unlike", "Unlike button title" },
            { "Comment", "Comment", "Comment button title" },
            { "Reply", "Reply", "Reply button title" },
            { "Share", "Share", "Share button title" },
            { "Loading", "Loading...", "Message presented while waiting for content to load." },
            { "LocatingYou", "Locating You...", "Message presented when waiting for an accurate location fix." },
            { "Follow", "Follow", "Title for button allowing users to follow the profile they are currently viewing" },
            { "Copy", "Copy", "Title for buttons and menus that let user copy the current text" },
            { "Save", "Save", "Title for a button that saves this entity to the user's Want to X collection (eg. Want to Watch for movies)." },
            { "Unsave", "Saved", "Title for a button that indicates that this entity was previously saved to the user's Want To X collection. Tapping this button will unsave it" },
            { "Ellipsis", "\xE2\x80\xA6", "Unicode ellipsis character" },
        };
        Ref<NSMutableDictionary> titles = NSMutableDictionary::dictionary();
        for (const Row& row : rows)
            titles->setObject(localized(row.text, row.description).get(), NSString::stringWithUTF8String(row.key).get());
        return NSDictionary::dictionaryWithDictionary(titles.get()).leakRef();
    }();
    return table;
}

} // namespace

NSString* HVCommonLocalizedString(NSString* key)
{
    return key ? dyn_cast<NSString>(commonTitles()->objectForKey(key)) : nullptr;
}

NSString* HVLocalizedBackTitle() { return HVCommonLocalizedString(NSSTR("Back")); }
NSString* HVLocalizedCancelTitle() { return HVCommonLocalizedString(NSSTR("Cancel")); }
NSString* HVLocalizedOKTitle() { return HVCommonLocalizedString(NSSTR("OK")); }
NSString* HVLocalizedConfirmTitle() { return HVCommonLocalizedString(NSSTR("Confirm")); }
NSString* HVLocalizedDoneTitle() { return HVCommonLocalizedString(NSSTR("Done")); }
NSString* HVLocalizedLikeTitle() { return HVCommonLocalizedString(NSSTR("Like")); }
NSString* HVLocalizedUnlikeTitle() { return HVCommonLocalizedString(NSSTR("Unlike")); }
NSString* HVLocalizedCommentTitle() { return HVCommonLocalizedString(NSSTR("Comment")); }
NSString* HVLocalizedReplyTitle() { return HVCommonLocalizedString(NSSTR("Reply")); }
NSString* HVLocalizedShareTitle() { return HVCommonLocalizedString(NSSTR("Share")); }
NSString* HVLocalizedLoadingTitle() { return HVCommonLocalizedString(NSSTR("Loading")); }
NSString* HVLocalizedLocatingYouTitle() { return HVCommonLocalizedString(NSSTR("LocatingYou")); }
NSString* HVLocalizedFollowTitle() { return HVCommonLocalizedString(NSSTR("Follow")); }
NSString* HVLocalizedCopyTitle() { return HVCommonLocalizedString(NSSTR("Copy")); }
NSString* HVLocalizedSaveTitle() { return HVCommonLocalizedString(NSSTR("Save")); }
NSString* HVLocalizedUnsaveTitle() { return HVCommonLocalizedString(NSSTR("Unsave")); }
NSString* HVLocalizedEllipsis() { return HVCommonLocalizedString(NSSTR("Ellipsis")); }

Ref<NSString> HVTurnOnLocationServicesTitle()
{
    return localized("Turn On Location Services", "Error message title when location services are unavailable.");
}

// MARK: - HVCoreLocaleExtras

Ref<NSArray> HVCoreLocaleExtras::localizedDaysOfTheWeekStrings()
{
    return NSArray::arrayWithObjects({
        localized("Monday", "First day of the week").get(),
        localized("Tuesday", "Second day of the week").get(),
        localized("Wednesday", "Third day of the week").get(),
        localized("Thursday", "Fourth day of the week").get(),
        localized("Friday", "Fifth day of the week").get(),
        localized("Saturday", "Sixth day of the week").get(),
        localized("Sunday", "Seventh day of the week").get(),
    });
}

Ref<NSArray> HVCoreLocaleExtras::localizedDaysOfTheWeekAbbreviatedStrings()
{
    return NSArray::arrayWithObjects({
        localized("Mon", "3 letter abbreviation of Monday").get(),
        localized("Tue", "3 letter abbreviation of Tuesday").get(),
        localized("Wed", "3 letter abbreviation of Wednesday").get(),
        localized("Thu", "3 letter abbreviation of Thursday").get(),
        localized("Fri", "3 letter abbreviation of Friday").get(),
        localized("Sat", "3 letter abbreviation of Saturday").get(),
        localized("Sun", "3 letter abbreviation of Sunday").get(),
    });
}

Ref<NSString> HVCoreLocaleExtras::formatStringForHVTString(NSString* templateString)
{
    if (!templateString)
        return nullptr;
    std::string bytes = templateString->utf8();
    std::string output;
    output.reserve(bytes.size() + 1);
    int depth = 0;
    for (char byte : bytes) {
        if (byte == '{') {
            ++depth;
        } else if (byte == '}') {
            if (--depth == 0)
                output += "%@";
        } else if (depth == 0) {
            output += byte;
        }
    }
    return NSString::stringWithUTF8String(output);
}

bool HVCoreLocaleExtras::multistageInputRequiredForLanguageWithCode(NSString* languageCode)
{
    if (!languageCode)
        return false;
    static const char* const languages[] = { "zh-Hans", "zh-Hant", "ja-JP", "ko-KR" };
    std::string code = languageCode->utf8();
    for (const char* language : languages) {
        if (code == language)
            return true;
    }
    return false;
}

// Whether the primary language of any active keyboard passes the test,
// inside a trace section named by the asking method.
static bool anyActiveInputMode(const char* method, bool (*matches)(NSString* primaryLanguage))
{
    Ref<HVTracer> trace = HVTraceBegin("%s", method);
    bool found = false;
    Ref<NSArray> modes = UITextInputMode::activeInputModes();
    for (NSObject* object : *modes) {
        auto* mode = dyn_cast<UITextInputMode>(object);
        if (mode && matches(mode->primaryLanguage())) {
            found = true;
            break;
        }
    }
    HVTraceEnd(std::move(trace));
    return found;
}

bool HVCoreLocaleExtras::hasAnyMultistageInputKeyboardInstalled()
{
    return anyActiveInputMode("+[HVCoreLocaleExtras hasAnyMultistageInputKeyboardInstalled]", &multistageInputRequiredForLanguageWithCode);
}

bool HVCoreLocaleExtras::hasEmojiKeyboardInstalled()
{
    return anyActiveInputMode("+[HVCoreLocaleExtras hasEmojiKeyboardInstalled]", [](NSString* primaryLanguage) {
        return primaryLanguage && primaryLanguage->isEqualToString(NSSTR("emoji"));
    });
}
