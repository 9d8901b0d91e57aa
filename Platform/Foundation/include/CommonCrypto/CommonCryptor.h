// CommonCryptor.h: one-shot symmetric encryption with the platform's C
// interface: AES with 128, 192 or 256-bit keys, in CBC mode (the default;
// the IV is 16 zero bytes when none is given) or ECB, with or without
// PKCS#7 padding.
#pragma once

#include <cstddef>
#include <cstdint>

using CCCryptorStatus = int32_t;
enum : CCCryptorStatus {
    kCCSuccess = 0,
    kCCParamError = -4300,
    kCCBufferTooSmall = -4301,
    kCCMemoryFailure = -4302,
    kCCAlignmentError = -4303,
    kCCDecodeError = -4304,
    kCCUnimplemented = -4305,
};

using CCOperation = uint32_t;
enum : CCOperation { kCCEncrypt = 0, kCCDecrypt = 1 };

using CCAlgorithm = uint32_t;
enum : CCAlgorithm { kCCAlgorithmAES128 = 0, kCCAlgorithmAES = 0 };

using CCOptions = uint32_t;
enum : CCOptions { kCCOptionPKCS7Padding = 0x0001, kCCOptionECBMode = 0x0002 };

inline constexpr size_t kCCKeySizeAES128 = 16;
inline constexpr size_t kCCKeySizeAES192 = 24;
inline constexpr size_t kCCKeySizeAES256 = 32;
inline constexpr size_t kCCBlockSizeAES128 = 16;

// Writes the result to dataOut (dataOutAvailable bytes) and its length to
// dataOutMoved. kCCBufferTooSmall (with the needed length in dataOutMoved)
// when the output does not fit; kCCAlignmentError for input that is not
// whole blocks without padding; kCCDecodeError for bad padding.
CCCryptorStatus CCCrypt(CCOperation op, CCAlgorithm algorithm, CCOptions options, const void* key, size_t keyLength, const void* iv,
    const void* dataIn, size_t dataInLength, void* dataOut, size_t dataOutAvailable, size_t* dataOutMoved);
