// NSURL.h: URLs with the platform's strict parsing.
//
// A URL is the string it was made from plus, for a relative URL, a base URL.
// Parsing follows RFC 3986 with the platform's acceptance: a string with a
// character that may not stand in a URL (a blank, a control or non-ASCII
// character, one of " < > \ ^ ` { | }), a malformed percent escape, a second
// "#" or a port that is not a number gives nil. Square brackets are accepted
// in every part, as the platform does.
//
// Components answer from the absolute URL: the relative string resolved
// against the base (RFC 3986 section 5.2). path, relativePath, host and user
// are percent-decoded; query, fragment, password and resourceSpecifier are
// not. A URL whose scheme is not followed by "/" ("mailto:a@b") cannot be
// decomposed: it has no host, path or query.
//
// Immutable; may be shared between threads.
#pragma once

#include <Foundation/NSString.h>

#include <optional>
#include <string>

class NSNumber;

class NSURL : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(NSURL, NSObject, NSCopying, NSSecureCoding)
public:
    // NSCoding: "NS.base" and "NS.relative".
    void encodeWithCoder(NSCoder* coder) const override;
    // The parts of one URL string, raw (not decoded). Empty optionals are
    // undefined parts, which differ from empty ones.
    struct Parts {
        std::optional<std::string> scheme;
        std::optional<std::string> authority;
        std::optional<std::string> userInfo; // within the authority
        std::string host; // within the authority, brackets of an IP literal kept
        std::optional<std::string> port;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };

    // URLWithString: nil for a nil string, an empty one or one that does not
    // parse.
    static Ref<NSURL> URLWithString(const NSString* string);
    // URLWithString:relativeToURL: — a string with a scheme is absolute and
    // keeps no base.
    static Ref<NSURL> URLWithString(const NSString* string, NSURL* baseURL);
    // fileURLWithPath: — a relative path is taken from the current
    // directory; an existing directory gets a trailing "/". A nil or empty
    // path raises NSInvalidArgumentException.
    static Ref<NSURL> fileURLWithPath(const NSString* path);
    static Ref<NSURL> fileURLWithPath(const NSString* path, bool isDirectory);

    // MARK: Components (see the header comment for decoding)
    Ref<NSString> scheme() const;
    Ref<NSString> host() const;
    Ref<NSNumber> port() const;
    Ref<NSString> user() const;
    Ref<NSString> password() const;
    // Without a trailing "/" (except for "/" itself); "" for a URL with an
    // authority and no path; nil when the URL cannot be decomposed or the
    // escapes are not UTF-8.
    Ref<NSString> path() const;
    Ref<NSString> query() const;
    Ref<NSString> fragment() const;
    // Everything after "scheme:".
    Ref<NSString> resourceSpecifier() const;

    Ref<NSString> absoluteString() const;
    Ref<NSURL> absoluteURL() const;
    NSURL* baseURL() const { return m_baseURL.get(); }
    Ref<NSString> relativeString() const;
    Ref<NSString> relativePath() const;

    // MARK: Paths
    // "/" first for an absolute path, then each segment.
    Ref<NSArray> pathComponents() const;
    Ref<NSString> lastPathComponent() const;
    Ref<NSString> pathExtension() const;
    // The component is percent-escaped for a path ("/" stays); query and
    // fragment are kept. The result is absolute.
    Ref<NSURL> URLByAppendingPathComponent(const NSString* component) const;
    Ref<NSURL> URLByAppendingPathComponent(const NSString* component, bool isDirectory) const;
    Ref<NSURL> URLByAppendingPathExtension(const NSString* extension) const;
    // "/a/b" and "/a/b/" give "/a/"; "/" gives "/../" as on the platform.
    Ref<NSURL> URLByDeletingLastPathComponent() const;
    // The path with "." and ".." segments removed.
    Ref<NSURL> standardizedURL() const;
    bool isFileURL() const;

    // MARK: NSObject
    // Equal when the relative strings and the base URLs are.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // The relative string; "relative -- base" for a URL with a base.
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSURL*>(this)); }
    Ref<NSURL> copy() const { return Ref<NSURL>(const_cast<NSURL*>(this)); }

    // The raw parts of the absolute URL (C++ convenience for the loading code).
    const Parts& absoluteParts() const { return m_absolute; }
    const std::string& absoluteText() const { return m_absoluteText; }

    NSURL(std::string relative, Parts relativeParts, Ref<NSURL> baseURL);
    ~NSURL() override;

private:
    bool isDecomposable() const;
    static Ref<NSURL> URLWithText(std::string text);
    Ref<NSURL> URLWithAbsolutePath(std::string path) const;

    std::string m_relative;
    Parts m_parts;
    Ref<NSURL> m_baseURL;
    Parts m_absolute;
    std::string m_absoluteText;
};
