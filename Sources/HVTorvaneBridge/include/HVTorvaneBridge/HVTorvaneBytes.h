// HVTorvaneBytes.h: the stack's bytes and strings as Foundation values.
//
// Buffer chains and NSData. NSData keeps its bytes in storage of its own, so
// each direction copies the bytes once, in chain order; a chain of several
// elements is not coalesced first. The chain passed in is left as it was. A
// chain belongs to one thread at a time; the NSData made from it may go to
// any thread.
//
// std::string and NSString. The stack's strings are bytes (header values,
// URLs, messages) that need not be UTF-8. HVStringFromStdString keeps every
// byte: well-formed UTF-8 becomes its characters, and each byte of an
// ill-formed sequence (a stray continuation byte, a cut-off or overlong
// sequence, an encoded surrogate, a code point above U+10FFFF) becomes the
// lone surrogate U+DC00 plus the byte (U+DC80 to U+DCFF).
// HVStdStringFromString is its inverse: UTF-8, except that a lone U+DC80 to
// U+DCFF becomes its byte again, so every std::string survives the round
// trip unchanged. NUL bytes are kept both ways. Elsewhere the escapes read
// as U+FFFD (NSString's UTF-8 writes a lone surrogate so), and any other
// lone surrogate of a string is written as U+FFFD here too.
#pragma once

#include <ObjC/Ref.h>

#include <memory>
#include <string>
#include <string_view>

class NSData;
class NSString;

namespace mossbank {
class IOBuf;
}

// The bytes of the chain's windows, in order; empty data for a null chain.
Ref<NSData> HVDataFromIOBuf(const mossbank::IOBuf* chain);
// A new unchained buffer holding exactly the data's bytes; an empty buffer
// (never null) for nil or empty data.
std::unique_ptr<mossbank::IOBuf> HVIOBufFromData(const NSData* data);

// Never nil; see above for bytes that are not UTF-8.
Ref<NSString> HVStringFromStdString(std::string_view bytes);
// "" for nil.
std::string HVStdStringFromString(const NSString* string);
