// HVQueryString.h: percent-escaping of URL components, dictionaries encoded
// as query strings and form bodies, and query strings parsed back into
// pairs. Pure functions; any thread. A dictionary must not change while it
// is being encoded.
#pragma once

#include <Foundation/NSString.h>

#include <functional>

class NSDictionary;
class NSMutableDictionary;
class NSURL;

// Every UTF-8 byte outside A-Z, a-z, 0-9 and "-_.~" as "%XX" (so a blank
// is "%20"); nil for nil or for a string that is not valid UTF-16 (a lone
// surrogate).
Ref<NSString> HVURLEscapedString(NSString* string);

// "k=v&list[]=a&list[]=b" in the dictionary's enumeration order, keys and
// values escaped with HVURLEscapedString; values are strings or arrays of
// strings. Nil for a nil or empty dictionary, or when no pair results.
Ref<NSString> HVURLQueryStringFromDictionary(NSDictionary* dictionary);

// An application/x-www-form-urlencoded body: "k=v&k2=v2" with the bytes
// of the form escape set (controls, blank, % & + < = > ? \ ^ ` | DEL and
// every non-ASCII byte) escaped. Nil for a nil or empty dictionary.
// Entries whose key or value is not a string are left out.
Ref<NSString> HVFormURLEncodedStringFromDictionary(NSDictionary* dictionary);

// Calls the block with each decoded key and value of "a=1&b=2;c=3" ("&"
// and ";" both end a pair; "+" is a blank; percent escapes are UTF-8)
// until it sets *stop. Pieces without "=" and pieces that fail to decode
// are skipped.
void HVQueryStringEnumerateParameters(NSString* query, const std::function<void(NSString* key, NSString* value, bool* stop)>& block);
// The decoded pairs; a repeated key keeps its last value. Empty for nil.
Ref<NSMutableDictionary> HVQueryStringParameters(NSString* query);

// HVQueryStringParameters of the URL's query as it stands in the URL
// (still escaped); empty when there is none or the URL is nil.
Ref<NSMutableDictionary> HVURLQueryParameters(NSURL* url);
// HVQueryStringEnumerateParameters on the URL's query when it is present
// and not empty.
void HVURLEnumerateQueryParameters(NSURL* url, const std::function<void(NSString* key, NSString* value, bool* stop)>& block);

// queryContentsUsingEncoding: each key to an array of its values in order
// of appearance (NSNull for a key without "="). Percent escapes are decoded
// with the encoding; "+" stays "+". Pieces with more than one "=", and
// pieces whose key or value fails to decode, are skipped. Nil for a nil
// string.
Ref<NSDictionary> queryContentsUsingEncoding(NSString* string, NSStringEncoding encoding);

// stringByAddingQueryDictionary: the string, seen as a URL, with
// "key=value" pairs added to its query before any "#fragment". In values
// only "+", "?" and "=" are escaped; keys are used as they are. Nil for a
// nil string.
Ref<NSString> stringByAddingQueryDictionary(NSString* string, NSDictionary* dictionary);
