// CommonDigest.h: one-shot message digests with the platform's C interface.
// Each function writes its digest to md (which must hold the digest length)
// and returns md.
#pragma once

#include <cstdint>

using CC_LONG = uint32_t;

inline constexpr int CC_MD5_DIGEST_LENGTH = 16;
inline constexpr int CC_SHA1_DIGEST_LENGTH = 20;
inline constexpr int CC_SHA256_DIGEST_LENGTH = 32;
inline constexpr int CC_MD5_BLOCK_BYTES = 64;
inline constexpr int CC_SHA1_BLOCK_BYTES = 64;
inline constexpr int CC_SHA256_BLOCK_BYTES = 64;

unsigned char* CC_MD5(const void* data, CC_LONG length, unsigned char* md);
unsigned char* CC_SHA1(const void* data, CC_LONG length, unsigned char* md);
unsigned char* CC_SHA256(const void* data, CC_LONG length, unsigned char* md);
