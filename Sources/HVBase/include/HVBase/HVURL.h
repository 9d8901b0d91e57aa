// HVURL.h: the network's host names and the URLs built on them, the
// optional developer sandbox that moves every host into a subdomain, and
// tests on URLs about to be opened. Any thread may build URLs and read
// hosts; the sandbox is changed on the main thread.
#pragma once

#include <Foundation/NSString.h>

#include <initializer_list>

class NSDictionary;
class NSURL;

enum HVHostKind : NSInteger {
    HVHostKindAPI = 0,
    HVHostKindGraph = 1,
    HVHostKindMobileWeb = 2,
    HVHostKindWeb = 3,
    HVHostKindIntranet = 4,
    HVHostKindInternalGraph = 5,
    HVHostKindStatic = 6,
    HVHostKindSecureStatic = 7,
    HVHostKindReadOnlyAPI = 8,
    HVHostKindApps = 9,
    HVHostKindGraphVideo = 10,
    HVHostKindSecure = 11,
    HVHostKindBootstrapAPI = 12,
    HVHostKindBootstrapGraph = 13,
    HVHostKindWebVariant = 14,
    HVHostKindDevelopers = 15,
};
constexpr NSInteger HVHostKindCount = 16;

// Posted on the default center with no object after every
// HVSetSandboxSubdomain.
extern NSString* const HVSandboxURLDidChangeNotification;
// The user-defaults key of the sandbox as typed by the user.
extern NSString* const HVSandboxSubdomainDefaultsKey;

// The network's domain, as configured by the build.
NSString* HVNetworkDomain();
// The network's CDN domain, as configured by the build.
NSString* HVCDNDomain();
// The host-name prefix of a kind (not remapped for a sandbox).
NSString* HVHostPrefixForHostKind(HVHostKind kind);

// "https" (or "http" when the build's scheme setting is 0).
NSString* HVURLScheme();
// prefix.domain, or prefix.sandbox.domain under a sandbox.
Ref<NSString> HVHostForHostKind(HVHostKind kind);

// Applies the stored sandbox, if any; writes and posts nothing.
void HVLoadSandboxSubdomain();
Ref<NSString> HVSandboxSubdomain();
// Applies the sandbox (nil or empty for none), stores it as given under
// HVSandboxSubdomainDefaultsKey (or removes the key) and posts
// HVSandboxURLDidChangeNotification.
void HVSetSandboxSubdomain(NSString* subdomain);

// scheme://host path[?query]; nil when the text does not parse. A path is
// nil, empty or begins with "/".
Ref<NSURL> HVURLWithHost(NSString* host, NSDictionary* query, NSString* path);
Ref<NSURL> HVURLForHostKind(HVHostKind kind, NSDictionary* query, NSString* path);
Ref<NSURL> HVURLForHostKindWithPath(HVHostKind kind, NSString* path);
// Each component escaped with HVURLEscapedString and preceded by "/".
Ref<NSURL> HVURLForHostKindWithPathComponents(HVHostKind kind, std::initializer_list<NSString*> components);
Ref<NSURL> HVURLForHostKindWithQueryAndPathComponents(HVHostKind kind, NSDictionary* query, std::initializer_list<NSString*> components);

Ref<NSURL> HVMobileWebBaseURL();
Ref<NSURL> HVHelpCenterURL();
Ref<NSURL> HVAccountRecoveryURL();

// The domain itself or any host ending in "." plus the domain
// (case-sensitive).
bool HVIsHalvoraHost(NSString* host);
// Whether the URL leaves the application and the network.
bool HVIsExternalURL(NSURL* url);
// The network's outbound redirect link (/l.php or /safe_image.php).
bool HVIsHopgateURL(NSURL* url);
// The "u" parameter of a redirect link escaped as a URL string; nil when
// there is none.
Ref<NSString> HVHopgateDestinationURLString(NSURL* url);
bool HVIsHalvoraCDNURL(NSURL* url);

// The URL moved into the current sandbox (unchanged with no sandbox or off
// the network).
Ref<NSURL> HVURLByApplyingSandbox(NSURL* url);
// The encoded pairs added to the URL's query, before its fragment; the URL
// itself for nil or an empty dictionary. User and password are dropped.
Ref<NSURL> HVURLByAppendingQueryParameters(NSURL* url, NSDictionary* parameters);
// scheme://host[:port]path; nil for nil.
Ref<NSURL> HVURLByRemovingQueryAndFragment(NSURL* url);
// The URL of the string, or of the string with "|" escaped as "%7C".
Ref<NSURL> HVURLWithStringEscapingPipe(NSString* string);
