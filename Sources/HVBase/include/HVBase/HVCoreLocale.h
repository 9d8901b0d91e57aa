// HVCoreLocale.h: localized strings, bundle resources and images of the
// application bundle or of a library's resource bundle, and a few locale
// extras. Bundle, localization and resource-path searches are cached for
// the life of the process, failures included. Any thread.
//
//   Ref<NSString> title = HVCoreLocaleLocalizedStringFromBundle(NSSTR("Back"), NSSTR("Title for generic Back button"), nullptr, nullptr, nullptr);
#pragma once

#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>

#include <functional>

class NSArray;
class NSDictionary;
class NSMutableDictionary;
class UIImage;

// Looks up a cache of the form above, computing and storing a missing entry
// (a nil result is stored as NSNull). With a second key the first key (nil:
// "mainBundle") selects an inner dictionary. Returns whether a value other
// than NSNull is stored; *value receives it. The caller holds the cache's
// lock.
bool HVLocaleCacheValue(NSMutableDictionary* cache, NSString* firstKey, NSString* secondKey, const std::function<Ref<NSObject>()>& compute, Ref<NSObject>* value);

// The string for "<text>|<description>" in the bundle's Localizable table,
// else the text. Locale components (NSLocaleLanguageCode) pick a
// localization; without them the bundle's preferred one answers.
Ref<NSString> HVCoreLocaleLocalizedStringFromBundle(NSString* text, NSString* description, NSString* bundleName, NSString* className, NSDictionary* localeComponents);

// The resource bundle <bundleName> beside the bundle of the class; the main
// bundle when either name is nil or empty. Nil when it does not exist.
Ref<NSBundle> HVResourceBundleNamed(NSString* bundleName, NSString* className);

// The <language>.lproj bundle of the first language that has one, or nil.
Ref<NSBundle> HVLocalizationBundleForLanguages(NSBundle* bundle, NSArray* languages);

// The bundle's path with the file name appended (existence not checked).
// relative 1: the part after ".app/", or for a path in a test bundle the
// best image variant of it.
Ref<NSString> HVResourcePathInBundle(NSString* fileName, NSString* bundleName, NSString* className, int relative, bool assertWhenMissing);
Ref<NSString> HVRequiredResourcePathInBundle(NSString* fileName, NSString* bundleName, NSString* className, int relative);

Ref<UIImage> HVImageNamedInBundle(NSString* imageName, NSString* bundleName, NSString* className, bool assertWhenMissing);
Ref<UIImage> HVRequiredImageNamedInBundle(NSString* imageName, NSString* bundleName, NSString* className);

// Common button titles, localized once on first use: "Back", "Cancel",
// "OK", "Confirm", "Edit", "Done", "Next", "Create", "Like", "Unlike",
// "Comment", "Reply", "Share", "Loading", "LocatingYou", "Follow", "Copy",
// "Save", "Unsave", "Ellipsis". Nil for another key.
NSString* HVCommonLocalizedString(NSString* key);
NSString* HVLocalizedBackTitle();
NSString* HVLocalizedCancelTitle();
NSString* HVLocalizedOKTitle();
NSString* HVLocalizedConfirmTitle();
NSString* HVLocalizedDoneTitle();
NSString* HVLocalizedLikeTitle();
NSString* HVLocalizedUnlikeTitle();
NSString* HVLocalizedCommentTitle();
NSString* HVLocalizedReplyTitle();
NSString* HVLocalizedShareTitle();
NSString* HVLocalizedLoadingTitle();
NSString* HVLocalizedLocatingYouTitle();
NSString* HVLocalizedFollowTitle();
NSString* HVLocalizedCopyTitle();
NSString* HVLocalizedSaveTitle();
NSString* HVLocalizedUnsaveTitle();
NSString* HVLocalizedEllipsis();
// Looked up on every call.
Ref<NSString> HVTurnOnLocationServicesTitle();

class HVCoreLocaleExtras : public NSObject {
    OBJC_CLASS(HVCoreLocaleExtras, NSObject)
public:
    // Monday first.
    static Ref<NSArray> localizedDaysOfTheWeekStrings();
    static Ref<NSArray> localizedDaysOfTheWeekAbbreviatedStrings();
    // "{name} likes {object}" -> "%@ likes %@"; nested braces make one
    // placeholder. Nil for nil.
    static Ref<NSString> formatStringForHVTString(NSString* templateString);
    // Exactly one of "zh-Hans", "zh-Hant", "ja-JP", "ko-KR".
    static bool multistageInputRequiredForLanguageWithCode(NSString* languageCode);
    // Whether any active keyboard's primary language needs multistage input.
    static bool hasAnyMultistageInputKeyboardInstalled();
    // Whether the emoji keyboard is active.
    static bool hasEmojiKeyboardInstalled();
};
