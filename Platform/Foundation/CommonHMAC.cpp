// CommonHMAC.cpp: HMAC over OpenSSL's MAC interface.
#include <CommonCrypto/CommonHMAC.h>

#include <cassert>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace {

const char* digestName(CCHmacAlgorithm algorithm)
{
    switch (algorithm) {
    case kCCHmacAlgSHA1:
        return "SHA1";
    case kCCHmacAlgMD5:
        return "MD5";
    case kCCHmacAlgSHA256:
        return "SHA256";
    case kCCHmacAlgSHA384:
        return "SHA384";
    case kCCHmacAlgSHA512:
        return "SHA512";
    case kCCHmacAlgSHA224:
        return "SHA224";
    default:
        return nullptr;
    }
}

EVP_MAC* hmac()
{
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

}

void CCHmacInit(CCHmacContext* context, CCHmacAlgorithm algorithm, const void* key, size_t keyLength)
{
    const char* name = digestName(algorithm);
    assert(name && "an HMAC algorithm of the platform's list");
    EVP_MAC_CTX* state = EVP_MAC_CTX_new(hmac());
    OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(name), 0),
        OSSL_PARAM_construct_end(),
    };
    static const unsigned char empty = 0;
    [[maybe_unused]] int ok = EVP_MAC_init(state, keyLength ? static_cast<const unsigned char*>(key) : &empty, keyLength, parameters);
    assert(ok == 1 && "HMAC over memory cannot fail");
    context->state = state;
    context->algorithm = algorithm;
}

void CCHmacUpdate(CCHmacContext* context, const void* data, size_t dataLength)
{
    if (dataLength)
        EVP_MAC_update(static_cast<EVP_MAC_CTX*>(context->state), static_cast<const unsigned char*>(data), dataLength);
}

void CCHmacFinal(CCHmacContext* context, void* macOut)
{
    auto* state = static_cast<EVP_MAC_CTX*>(context->state);
    size_t length = 0;
    EVP_MAC_final(state, static_cast<unsigned char*>(macOut), &length, EVP_MAX_MD_SIZE);
    EVP_MAC_CTX_free(state);
    context->state = nullptr;
}

void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t keyLength, const void* data, size_t dataLength, void* macOut)
{
    CCHmacContext context;
    CCHmacInit(&context, algorithm, key, keyLength);
    CCHmacUpdate(&context, data, dataLength);
    CCHmacFinal(&context, macOut);
}
