// CommonCryptor.cpp: AES over OpenSSL's EVP ciphers.
#include <CommonCrypto/CommonCryptor.h>

#include <memory>
#include <openssl/evp.h>

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

const EVP_CIPHER* aesCipher(size_t keyLength, bool ecb)
{
    switch (keyLength) {
    case kCCKeySizeAES128:
        return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
    case kCCKeySizeAES192:
        return ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
    case kCCKeySizeAES256:
        return ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

}

CCCryptorStatus CCCrypt(CCOperation op, CCAlgorithm algorithm, CCOptions options, const void* key, size_t keyLength, const void* iv,
    const void* dataIn, size_t dataInLength, void* dataOut, size_t dataOutAvailable, size_t* dataOutMoved)
{
    if (dataOutMoved)
        *dataOutMoved = 0;
    if (algorithm != kCCAlgorithmAES || (op != kCCEncrypt && op != kCCDecrypt) || !key || (!dataIn && dataInLength))
        return kCCParamError;
    const EVP_CIPHER* cipher = aesCipher(keyLength, options & kCCOptionECBMode);
    if (!cipher)
        return kCCParamError;
    bool padding = options & kCCOptionPKCS7Padding;
    if (!padding && dataInLength % kCCBlockSizeAES128)
        return kCCAlignmentError;
    size_t needed = op == kCCEncrypt && padding ? (dataInLength / kCCBlockSizeAES128 + 1) * kCCBlockSizeAES128 : dataInLength;
    if (dataOutAvailable < needed || !dataOut) {
        if (dataOutMoved)
            *dataOutMoved = needed;
        return kCCBufferTooSmall;
    }
    static const unsigned char zeroIV[kCCBlockSizeAES128] = {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context)
        return kCCMemoryFailure;
    auto* ivBytes = static_cast<const unsigned char*>(iv ? iv : zeroIV);
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, static_cast<const unsigned char*>(key), ivBytes, op == kCCEncrypt) != 1)
        return kCCParamError;
    EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0);
    auto* out = static_cast<unsigned char*>(dataOut);
    int written = 0, finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, static_cast<const unsigned char*>(dataIn ? dataIn : zeroIV), static_cast<int>(dataInLength)) != 1)
        return kCCParamError;
    if (EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return op == kCCDecrypt ? kCCDecodeError : kCCParamError;
    if (dataOutMoved)
        *dataOutMoved = static_cast<size_t>(written + finalWritten);
    return kCCSuccess;
}
