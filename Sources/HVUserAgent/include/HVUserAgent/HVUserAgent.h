// HVUserAgent.h: the application's user agent: the platform web view's own
// agent followed by a bracketed list of application and device facts, whose
// names, order, separators and escaping the servers read.
//
// The web view's own agent is captured once per system build and device
// kind and kept in the standard user defaults, so it survives restarts; the
// first capture creates a web view and so must happen on the main thread.
// After that, every function here may be called from any thread.
#pragma once

#include <Foundation/NSString.h>

// User-defaults keys.
extern NSString* const HVUserAgentSystemVersionKey; // "HVUserAgentSystemVersion"
extern NSString* const HVUserAgentSystemUserAgentKey; // "HVUserAgentSystemUserAgent"
extern NSString* const HVUserAgentWebViewDefaultsKey; // "UserAgent"

// Every "/" and ";" becomes "-".
Ref<NSString> HVUserAgentEscapedComponent(NSString* component);
// Every NUL, blank and "/" removed.
Ref<NSString> HVUserAgentStrippedString(NSString* string);
// Whether the device's interface idiom is the pad's.
bool HVUserAgentIsTabletIdiom();

// "<system agent> [HVAN/<app name>;HVAV/...;HVLC/<locale>;HVOP/<1 or 5>]",
// the app name unescaped, the other facts escaped.
Ref<NSString> HVUserAgentString(NSString* appName, NSString* locale);

// The web view's own agent for this system build and device kind; the first
// call in the process captures it when needed (main thread). Nil when it
// could not be captured.
Ref<NSString> HVSystemUserAgentString();
// The capture: asks a new web view for navigator.userAgent unless the stored
// agent belongs to this system build and device kind; a "UserAgent" value
// is set aside while it asks, and put back. Main thread only.
void _doCreateSystemUserAgentString();

// Makes the application's web views send `userAgent`: registers it as the
// "UserAgent" default of the standard user defaults.
void HVRegisterWebViewUserAgent(NSString* userAgent);
