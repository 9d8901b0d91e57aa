// AES and HMAC against the published test vectors (FIPS-197, RFC 2202,
// RFC 4231), and their failure codes.
#include <CommonCrypto/CommonCryptor.h>
#include <CommonCrypto/CommonHMAC.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

TEST(CommonCryptor, AESBlocksMatchTheStandardsVectors)
{
    struct Case {
        const char* key;
        const char* cipher;
    } cases[] = {
        { "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a" },
        { "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191" },
        { "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089" },
    };
    std::vector<uint8_t> plain = fromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<uint8_t> key = fromHex(c.key);
        uint8_t out[16];
        size_t moved = 0;
        ASSERT_EQ(CCCrypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionECBMode, key.data(), key.size(), nullptr, plain.data(), plain.size(), out, sizeof(out), &moved), kCCSuccess);
        EXPECT_EQ(toHex(out, moved), c.cipher);
        uint8_t back[16];
        ASSERT_EQ(CCCrypt(kCCDecrypt, kCCAlgorithmAES, kCCOptionECBMode, key.data(), key.size(), nullptr, out, moved, back, sizeof(back), &moved), kCCSuccess);
        EXPECT_EQ(toHex(back, moved), "00112233445566778899aabbccddeeff");
    }
}

TEST(CommonCryptor, CBCWithPaddingRoundTripsAndReportsMisuse)
{
    std::vector<uint8_t> key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    std::vector<uint8_t> iv = fromHex("000102030405060708090a0b0c0d0e0f");
    // NIST SP 800-38A F.2.1, first block: CBC without padding.
    std::vector<uint8_t> block = fromHex("6bc1bee22e409f96e93d7e117393172a");
    uint8_t out[48];
    size_t moved = 0;
    ASSERT_EQ(CCCrypt(kCCEncrypt, kCCAlgorithmAES, 0, key.data(), key.size(), iv.data(), block.data(), block.size(), out, sizeof(out), &moved), kCCSuccess);
    EXPECT_EQ(toHex(out, moved), "7649abac8119b246cee98e9b12e9197d");

    std::string message = "attack at dawn, twenty bytes+";
    ASSERT_EQ(CCCrypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key.data(), key.size(), iv.data(), message.data(), message.size(), out, sizeof(out), &moved), kCCSuccess);
    EXPECT_EQ(moved, 32u);
    uint8_t back[48];
    size_t backLength = 0;
    ASSERT_EQ(CCCrypt(kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key.data(), key.size(), iv.data(), out, moved, back, sizeof(back), &backLength), kCCSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), backLength), message);

    // A flipped last byte breaks the padding.
    out[moved - 1] ^= 0x5a;
    EXPECT_EQ(CCCrypt(kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key.data(), key.size(), iv.data(), out, moved, back, sizeof(back), &backLength), kCCDecodeError);
    // Too small an output names the size needed; no padding needs whole blocks.
    EXPECT_EQ(CCCrypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key.data(), key.size(), iv.data(), message.data(), message.size(), out, 16, &moved), kCCBufferTooSmall);
    EXPECT_EQ(moved, 32u);
    EXPECT_EQ(CCCrypt(kCCEncrypt, kCCAlgorithmAES, 0, key.data(), key.size(), iv.data(), message.data(), message.size(), out, sizeof(out), &moved), kCCAlignmentError);
    EXPECT_EQ(CCCrypt(kCCEncrypt, kCCAlgorithmAES, 0, key.data(), 15, iv.data(), block.data(), block.size(), out, sizeof(out), &moved), kCCParamError);
}

TEST(CommonHMAC, CodesMatchTheRFCVectorsOneShotAndInSteps)
{
    std::string key20(20, '\x0b');
    struct Case {
        CCHmacAlgorithm algorithm;
        size_t length;
        std::string key;
        std::string data;
        const char* mac;
    } cases[] = {
        { kCCHmacAlgSHA1, 20, key20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { kCCHmacAlgMD5, 16, std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d" },
        { kCCHmacAlgSHA256, 32, key20, "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { kCCHmacAlgSHA256, 32, "Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        // RFC 4231 case 6: a key longer than the block is hashed first.
        { kCCHmacAlgSHA256, 32, std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        uint8_t mac[64];
        CCHmac(c.algorithm, c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac);
        EXPECT_EQ(toHex(mac, c.length), c.mac);
        CCHmacContext context;
        CCHmacInit(&context, c.algorithm, c.key.data(), c.key.size());
        CCHmacUpdate(&context, c.data.data(), 3);
        CCHmacUpdate(&context, c.data.data() + 3, c.data.size() - 3);
        uint8_t stepped[64];
        CCHmacFinal(&context, stepped);
        EXPECT_EQ(toHex(stepped, c.length), c.mac);
    }
}

} // namespace
