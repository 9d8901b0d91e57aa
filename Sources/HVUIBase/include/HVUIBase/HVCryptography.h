// HVCryptography.h: encrypts and authenticates small messages: AES-256-CBC
// with random padding, and an HMAC-SHA256 over the initialization vector,
// the cipher text and extra data that travels beside the message.
//
// A blob (Base64) is: version 0x01, the 32-byte MAC, the 16-byte
// initialization vector, the cipher text. Keys come from the server (two
// Base64 keys) or are derived from a master key. Every refusal is nil.
// Any thread; an object is immutable.
#pragma once

#include <Foundation/NSString.h>

#include <vector>

class NSData;

class HVCryptography : public NSObject {
    OBJC_CLASS(HVCryptography, NSObject)
public:
    // A new master key: Base64 of 0x01 and 16 random bytes.
    static Ref<NSString> makeMasterKey();
    // Bytes of the system's secure random source; nil when it fails.
    static Ref<NSData> randomBytes(NSUInteger count);

    // Nil for a key that does not decode, is empty or lacks the version
    // byte. Key material shorter than 10 bytes gives an object without
    // keys, whose every encryption and decryption fails.
    static Ref<HVCryptography> cryptographyWithMasterKey(NSString* masterKey);
    // Two Base64 keys as the server issued them; an encryption key of
    // another length than 32 bytes makes every encryption and decryption fail.
    static Ref<HVCryptography> cryptographyWithEncryptionKey(NSString* encryptionKey, NSString* macKey);

    HVCryptography(std::vector<uint8_t> encryptionKey, std::vector<uint8_t> macKey);
    ~HVCryptography() override;

    Ref<NSString> encrypt(NSData* plainText, NSData* additionalDataToSign) const;
    Ref<NSData> decrypt(NSString* blob, NSData* additionalSignedData) const;

    // The MAC over the initialization vector (16 bytes), the cipher text and
    // the extra data, each length as 4 big-endian bytes before it.
    std::vector<uint8_t> _macForIV(const uint8_t* iv, size_t ivLength, const uint8_t* cipherText, size_t cipherLength, NSData* additionalData) const;

private:
    bool hasKeys() const { return m_encryptionKey.size() == 32 && !m_macKey.empty(); }

    std::vector<uint8_t> m_encryptionKey;
    std::vector<uint8_t> m_macKey;
};
