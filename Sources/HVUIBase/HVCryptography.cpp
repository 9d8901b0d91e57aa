#include <HVUIBase/HVCryptography.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVBaseHelpers.h>

#include <CommonCrypto/CommonCryptor.h>
#include <CommonCrypto/CommonDigest.h>
#include <CommonCrypto/CommonHMAC.h>
#include <Foundation/NSData.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

OBJC_REGISTER_CLASS(HVCryptography)

static constexpr uint8_t kVersion = 0x01;
static constexpr size_t kMACLength = size_t(CC_SHA256_DIGEST_LENGTH);
static constexpr size_t kIVOffset = 1 + 32;
static constexpr size_t kCipherOffset = kIVOffset + 16;

// Clears what held key material before the memory goes back.
static void wipe(std::vector<uint8_t>& bytes)
{
    volatile uint8_t* pointer = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        pointer[i] = 0;
}

static bool fillRandom(uint8_t* buffer, size_t count)
{
    while (count) {
        ssize_t read = getrandom(buffer, count, 0);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        buffer += read;
        count -= size_t(read);
    }
    return true;
}

static std::vector<uint8_t> hmacSHA256(const std::vector<uint8_t>& key, const uint8_t* data, size_t length)
{
    std::vector<uint8_t> mac(kMACLength);
    CCHmac(kCCHmacAlgSHA256, key.data(), key.size(), data, length, mac.data());
    return mac;
}

static std::vector<uint8_t> bytesOf(NSData* data)
{
    if (!data)
        return {};
    auto* bytes = static_cast<const uint8_t*>(data->bytes());
    return std::vector<uint8_t>(bytes, bytes + data->length());
}

Ref<NSData> HVCryptography::randomBytes(NSUInteger count)
{
    std::vector<uint8_t> bytes(count);
    if (!fillRandom(bytes.data(), bytes.size()))
        return nullptr;
    return make<NSData>(std::move(bytes));
}

Ref<NSString> HVCryptography::makeMasterKey()
{
    std::vector<uint8_t> bytes(17);
    if (!fillRandom(bytes.data(), bytes.size()))
        return nullptr;
    bytes[0] = kVersion;
    Ref<NSString> key = HVBase64StringFromData(NSData::dataWithBytes(bytes.data(), NSUInteger(bytes.size())).get());
    wipe(bytes);
    return key;
}

Ref<HVCryptography> HVCryptography::cryptographyWithMasterKey(NSString* masterKey)
{
    Ref<NSData> decoded = masterKey ? HVDataFromBase64String(masterKey) : nullptr;
    std::vector<uint8_t> bytes = bytesOf(decoded.get());
    if (bytes.empty() || bytes[0] != kVersion)
        return nullptr;
    std::vector<uint8_t> material(bytes.begin() + 1, bytes.end());
    wipe(bytes);
    std::vector<uint8_t> encryptionKey, macKey;
    if (material.size() >= 10) {
        const uint8_t one[] = { 0, 0, 0, 1 };
        const uint8_t two[] = { 0, 0, 0, 2 };
        encryptionKey = hmacSHA256(material, one, sizeof one);
        macKey = hmacSHA256(material, two, sizeof two);
    }
    wipe(material);
    return make<HVCryptography>(std::move(encryptionKey), std::move(macKey));
}

Ref<HVCryptography> HVCryptography::cryptographyWithEncryptionKey(NSString* encryptionKey, NSString* macKey)
{
    Ref<NSData> encryption = encryptionKey ? HVDataFromBase64String(encryptionKey) : nullptr;
    Ref<NSData> mac = macKey ? HVDataFromBase64String(macKey) : nullptr;
    return make<HVCryptography>(bytesOf(encryption.get()), bytesOf(mac.get()));
}

HVCryptography::HVCryptography(std::vector<uint8_t> encryptionKey, std::vector<uint8_t> macKey)
    : m_encryptionKey(std::move(encryptionKey))
    , m_macKey(std::move(macKey))
{
}

HVCryptography::~HVCryptography()
{
    wipe(m_encryptionKey);
    wipe(m_macKey);
}

static void appendBigEndian32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

std::vector<uint8_t> HVCryptography::_macForIV(const uint8_t* iv, size_t ivLength, const uint8_t* cipherText, size_t cipherLength, NSData* additionalData) const
{
    HVAssert(ivLength == kCCBlockSizeAES128, "the block to be encrypted should have a standard AES128 block size");
    std::vector<uint8_t> signedBytes(iv, iv + ivLength);
    appendBigEndian32(signedBytes, uint32_t(cipherLength));
    signedBytes.insert(signedBytes.end(), cipherText, cipherText + cipherLength);
    std::vector<uint8_t> extra = bytesOf(additionalData);
    appendBigEndian32(signedBytes, uint32_t(extra.size()));
    signedBytes.insert(signedBytes.end(), extra.begin(), extra.end());
    return hmacSHA256(m_macKey, signedBytes.data(), signedBytes.size());
}

Ref<NSString> HVCryptography::encrypt(NSData* plainText, NSData* additionalDataToSign) const
{
    if (!hasKeys())
        return nullptr;
    std::vector<uint8_t> text = bytesOf(plainText);
    size_t padding = 16 - text.size() % 16;
    size_t cipherLength = text.size() + padding;
    std::vector<uint8_t> blob(kCipherOffset + cipherLength, 0);
    blob[0] = kVersion;
    if (!fillRandom(&blob[kIVOffset], 16) || !fillRandom(&blob[kCipherOffset + text.size()], padding))
        return nullptr;
    std::copy(text.begin(), text.end(), blob.begin() + kCipherOffset);
    blob.back() = uint8_t(padding);
    wipe(text);

    std::vector<uint8_t> cipherText(cipherLength);
    size_t moved = 0;
    CCCryptorStatus status = CCCrypt(kCCEncrypt, kCCAlgorithmAES, 0, m_encryptionKey.data(), m_encryptionKey.size(), &blob[kIVOffset], &blob[kCipherOffset],
        cipherLength, cipherText.data(), cipherText.size(), &moved);
    HVAssert(status == kCCSuccess, "the encryption should be successful");
    HVAssert(moved == cipherLength, "the length of the output should be correct");
    std::copy(cipherText.begin(), cipherText.end(), blob.begin() + kCipherOffset);
    std::vector<uint8_t> mac = _macForIV(&blob[kIVOffset], 16, &blob[kCipherOffset], cipherLength, additionalDataToSign);
    std::copy(mac.begin(), mac.end(), blob.begin() + 1);
    if (status != kCCSuccess || moved != cipherLength)
        return nullptr;
    return HVBase64StringFromData(make<NSData>(std::move(blob)).get());
}

// Compares every byte, so that the time taken says nothing of where they
// differ.
static bool constantTimeEqual(const uint8_t* a, const uint8_t* b, size_t length)
{
    uint8_t difference = 0;
    for (size_t i = 0; i < length; ++i)
        difference |= a[i] ^ b[i];
    return !difference;
}

Ref<NSData> HVCryptography::decrypt(NSString* blobString, NSData* additionalSignedData) const
{
    if (!hasKeys() || !blobString)
        return nullptr;
    std::vector<uint8_t> blob = bytesOf(HVDataFromBase64String(blobString).get());
    if (blob.size() <= 48 || (blob.size() - kCipherOffset) % 16 || blob[0] != kVersion)
        return nullptr;
    size_t cipherLength = blob.size() - kCipherOffset;
    std::vector<uint8_t> mac = _macForIV(&blob[kIVOffset], 16, &blob[kCipherOffset], cipherLength, additionalSignedData);
    if (!constantTimeEqual(mac.data(), &blob[1], kMACLength))
        return nullptr;
    if (!cipherLength)
        return make<NSData>();
    std::vector<uint8_t> plain(cipherLength);
    size_t moved = 0;
    if (CCCrypt(kCCDecrypt, kCCAlgorithmAES, 0, m_encryptionKey.data(), m_encryptionKey.size(), &blob[kIVOffset], &blob[kCipherOffset], cipherLength,
            plain.data(), plain.size(), &moved)
        != kCCSuccess)
        return nullptr;
    plain.resize(moved);
    uint8_t padding = plain.empty() ? 0 : plain.back();
    if (padding >= 1 && padding <= 16 && padding <= plain.size())
        plain.resize(plain.size() - padding);
    return make<NSData>(std::move(plain));
}
