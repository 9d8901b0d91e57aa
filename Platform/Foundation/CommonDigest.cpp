// CommonDigest.cpp: the digests over OpenSSL's EVP interface.
#include <CommonCrypto/CommonDigest.h>

#include <cassert>

#include <openssl/evp.h>

static unsigned char* digest(const EVP_MD* type, const void* data, CC_LONG length, unsigned char* md)
{
    unsigned int size = 0;
    [[maybe_unused]] int ok = EVP_Digest(length ? data : "", length, md, &size, type, nullptr);
    assert(ok == 1 && "digests of memory cannot fail");
    return md;
}

unsigned char* CC_MD5(const void* data, CC_LONG length, unsigned char* md)
{
    return digest(EVP_md5(), data, length, md);
}

unsigned char* CC_SHA1(const void* data, CC_LONG length, unsigned char* md)
{
    return digest(EVP_sha1(), data, length, md);
}

unsigned char* CC_SHA256(const void* data, CC_LONG length, unsigned char* md)
{
    return digest(EVP_sha256(), data, length, md);
}
