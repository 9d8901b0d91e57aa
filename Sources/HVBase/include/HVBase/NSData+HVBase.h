// NSData+HVBase.h: data helpers (the platform's NSData and NSMutableData
// categories HVAPIAdditions and HVFoundation): gzip and zlib compression,
// hexadecimal rendering and image signatures.
//
// Category methods are free functions taking the receiver first; a nil
// receiver answers nil or NO. Stateless; any thread.
#pragma once

#include <Foundation/NSData.h>

class NSString;

namespace hv {

// Appends the string's UTF-8 bytes.
void appendStringAsUTF8Data(NSMutableData* data, NSString* string);

// gzip (deflate, 32 KiB window, memory level 9, default level). Nil on
// failure.
Ref<NSData> newDataByCompressingWithGZIP(NSData* data);
// Inflates gzip or zlib data (the header decides); bytes after the first
// stream are ignored. Empty data answers itself; nil for damaged or
// truncated data.
Ref<NSData> newDataByDecompressingWithGZIP(NSData* data);
// zlib wrapper, level 9. Nil on failure.
Ref<NSData> newDataByCompressingWithZlib(NSData* data);
// zlib wrapper only: nil for gzip data, empty, damaged or truncated input.
Ref<NSData> newDataByDecompressingWithZlib(NSData* data);

// Two lower-case hex digits per byte.
Ref<NSString> hexStringValue(NSData* data);
// NO when the data is shorter than length; else whether its first (last)
// length bytes are the given ones.
bool isBeginWithBytes(NSData* data, const void* bytes, NSUInteger length);
bool isEndWithBytes(NSData* data, const void* bytes, NSUInteger length);
// Starts FF D8 FF and ends FF D9.
bool isJPEG(NSData* data);
// Starts 89 50 4E 47 0D 0A 1A 0A.
bool isPNG(NSData* data);

} // namespace hv
