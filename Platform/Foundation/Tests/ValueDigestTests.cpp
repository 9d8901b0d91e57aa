// ValueDigestTests.cpp: the one-shot digests against published test vectors.
#include <CommonCrypto/CommonDigest.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hex(const unsigned char* bytes, int length)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < length; ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xf]);
    }
    return out;
}

TEST(Digest, KnownVectors)
{
    struct {
        std::string input;
        const char* md5;
        const char* sha1;
        const char* sha256;
    } cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 8));
        unsigned char md5[CC_MD5_DIGEST_LENGTH];
        unsigned char sha1[CC_SHA1_DIGEST_LENGTH];
        unsigned char sha256[CC_SHA256_DIGEST_LENGTH];
        auto length = static_cast<CC_LONG>(c.input.size());
        EXPECT_EQ(CC_MD5(c.input.data(), length, md5), md5);
        EXPECT_EQ(CC_SHA1(c.input.data(), length, sha1), sha1);
        EXPECT_EQ(CC_SHA256(c.input.data(), length, sha256), sha256);
        EXPECT_EQ(hex(md5, CC_MD5_DIGEST_LENGTH), c.md5);
        EXPECT_EQ(hex(sha1, CC_SHA1_DIGEST_LENGTH), c.sha1);
        EXPECT_EQ(hex(sha256, CC_SHA256_DIGEST_LENGTH), c.sha256);
    }
    // No bytes at all may come as a null pointer.
    unsigned char md5[CC_MD5_DIGEST_LENGTH];
    CC_MD5(nullptr, 0, md5);
    EXPECT_EQ(hex(md5, CC_MD5_DIGEST_LENGTH), "d41d8cd98f00b204e9800998ecf8427e");
}

}
