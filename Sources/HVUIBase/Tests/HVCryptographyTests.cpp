#include <HVUIBase/HVCryptography.h>

#include <HVBase/HVBaseHelpers.h>

#include <Foundation/NSData.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ref<NSData> data(const std::string& text)
{
    return NSData::dataWithBytes(text.data(), NSUInteger(text.size()));
}

std::vector<uint8_t> decoded(NSString* blob)
{
    Ref<NSData> bytes = HVDataFromBase64String(blob);
    auto* begin = static_cast<const uint8_t*>(bytes->bytes());
    return std::vector<uint8_t>(begin, begin + bytes->length());
}

Ref<NSString> encoded(const std::vector<uint8_t>& bytes)
{
    return HVBase64StringFromData(NSData::dataWithBytes(bytes.data(), NSUInteger(bytes.size())).get());
}

}

TEST(HVCryptographyTest, BlobsAreWholeBlocksOfPaddedTextAndRoundTrip)
{
    Ref<HVCryptography> crypto = HVCryptography::cryptographyWithMasterKey(HVCryptography::makeMasterKey().get());
    ASSERT_TRUE(crypto);
    struct Case {
        size_t length;
        size_t blobLength;
    } cases[] = { { 0, 65 }, { 1, 65 }, { 15, 65 }, { 16, 81 }, { 300, 49 + 16 * 19 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Ref<NSData> plain = data(std::string(c.length, 'x'));
        Ref<NSString> blob = crypto->encrypt(plain.get(), data("extra").get());
        ASSERT_TRUE(blob);
        std::vector<uint8_t> bytes = decoded(blob.get());
        EXPECT_EQ(bytes.size(), c.blobLength);
        EXPECT_EQ(bytes[0], 1);
        Ref<NSData> back = crypto->decrypt(blob.get(), data("extra").get());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqual(plain.get()));
    }
    Ref<NSData> plain = data("same");
    EXPECT_FALSE(crypto->encrypt(plain.get(), nullptr)->isEqual(crypto->encrypt(plain.get(), nullptr).get())) << "fresh IV and padding";
}

TEST(HVCryptographyTest, AnyChangeOrOtherExtraDataIsRefused)
{
    Ref<HVCryptography> crypto = HVCryptography::cryptographyWithMasterKey(HVCryptography::makeMasterKey().get());
    Ref<NSString> blob = crypto->encrypt(data("a request description").get(), data("channel").get());
    std::vector<uint8_t> bytes = decoded(blob.get());
    EXPECT_FALSE(crypto->decrypt(blob.get(), data("other").get()));
    EXPECT_FALSE(crypto->decrypt(blob.get(), nullptr));
    for (size_t offset = 0; offset < bytes.size(); ++offset) {
        std::vector<uint8_t> changed = bytes;
        changed[offset] ^= 0x40;
        EXPECT_FALSE(crypto->decrypt(encoded(changed).get(), data("channel").get())) << "byte " << offset;
    }
    std::vector<uint8_t> shortBlob(bytes.begin(), bytes.begin() + 64);
    EXPECT_FALSE(crypto->decrypt(encoded(shortBlob).get(), data("channel").get()));
    EXPECT_FALSE(crypto->decrypt(NSSTR("not base64!"), nullptr));

    Ref<HVCryptography> other = HVCryptography::cryptographyWithMasterKey(HVCryptography::makeMasterKey().get());
    EXPECT_FALSE(other->decrypt(blob.get(), data("channel").get()));
}

TEST(HVCryptographyTest, KeysFromTheServerAndFromMasterKeys)
{
    // Derivation is HMAC-SHA256 of the material over 00 00 00 01 and 02:
    // the same master key gives the same keys.
    Ref<NSString> master = HVCryptography::makeMasterKey();
    EXPECT_EQ(master->length(), 24u);
    Ref<NSString> blob = HVCryptography::cryptographyWithMasterKey(master.get())->encrypt(data("text").get(), nullptr);
    EXPECT_TRUE(HVCryptography::cryptographyWithMasterKey(master.get())->decrypt(blob.get(), nullptr));

    std::vector<uint8_t> key(32, 7), macKey(20, 9);
    Ref<HVCryptography> server = HVCryptography::cryptographyWithEncryptionKey(encoded(key).get(), encoded(macKey).get());
    Ref<NSString> serverBlob = server->encrypt(data("primer").get(), nullptr);
    EXPECT_EQ(str(server->decrypt(serverBlob.get(), nullptr).get()), str(data("primer").get()));

    struct Case {
        const char* name;
        std::vector<uint8_t> master;
        bool isMade;
    } cases[] = {
        { "version only", { 1 }, true },
        { "nine bytes of material", { 1, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true },
        { "another version", { 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, false },
        { "nothing", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<HVCryptography> crypto = HVCryptography::cryptographyWithMasterKey(encoded(c.master).get());
        EXPECT_EQ(bool(crypto), c.isMade);
        if (crypto) {
            EXPECT_FALSE(crypto->encrypt(data("x").get(), nullptr)) << "no keys";
            EXPECT_FALSE(crypto->decrypt(serverBlob.get(), nullptr));
        }
    }
    Ref<HVCryptography> shortKey = HVCryptography::cryptographyWithEncryptionKey(encoded(std::vector<uint8_t>(16, 1)).get(), encoded(macKey).get());
    EXPECT_FALSE(shortKey->encrypt(data("x").get(), nullptr));
    EXPECT_EQ(HVCryptography::randomBytes(40)->length(), 40u);
}
