// Versions, dictionaries, settings lists and buffer cursors of the SPDY codec.
#include <ti/quintar/lib/http/codec/Cursor.h>
#include <ti/quintar/lib/http/codec/SPDYErrors.h>
#include <ti/quintar/lib/http/codec/SPDYSettingsList.h>
#include <ti/quintar/lib/http/codec/SPDYVersionSettings.h>

#include "SPDYTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using namespace halvora::quintar;
using namespace spdy_test;

TEST(SPDYVersionSettingsTest, RowsPerVersion)
{
    struct Row {
        SPDYVersion version;
        const char* protocol;
        const char* versionStr;
        const char* pathStr;
        const char* hostStr;
        uint16_t controlVersion, synReplySize, nameValueSize, goawaySize;
        uint8_t priorityShift, major, minor;
    } rows[] = {
        { SPDY2, "spdy/2", "version", "url", "", 0x8002, 6, 2, 4, 6, 2, 0 },
        { SPDY3, "spdy/3", ":version", ":path", ":host", 0x8003, 4, 4, 8, 5, 3, 0 },
        // spdy/3.1 reports the spdy/3 protocol name.
        { SPDY3_1, "spdy/3", ":version", ":path", ":host", 0x8003, 4, 4, 8, 5, 3, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.protocol + std::to_string(row.minor));
        const SPDYVersionSettings& s = getVersionSettings(row.version);
        EXPECT_EQ(row.protocol, s.protocolName);
        EXPECT_EQ(row.versionStr, s.versionStr);
        EXPECT_EQ(row.pathStr, s.pathStr);
        EXPECT_EQ(row.hostStr, s.hostStr);
        EXPECT_EQ(row.major == 2 ? "status" : ":status", s.statusStr);
        EXPECT_EQ(row.major == 2 ? "method" : ":method", s.methodStr);
        EXPECT_EQ(row.major == 2 ? "scheme" : ":scheme", s.schemeStr);
        EXPECT_EQ(row.controlVersion, s.controlVersion);
        EXPECT_EQ(row.synReplySize, s.synReplySize);
        EXPECT_EQ(row.nameValueSize, s.nameValueSize);
        EXPECT_EQ(row.goawaySize, s.goawaySize);
        EXPECT_EQ(row.priorityShift, s.priorityShift);
        EXPECT_EQ(row.major, s.majorVersion);
        EXPECT_EQ(row.minor, s.minorVersion);

        // Sizes are read and written in the row's width.
        uint8_t bytes[4] = {};
        uint8_t* p = bytes;
        s.appendSize(p, 0x0102);
        EXPECT_EQ(row.nameValueSize, p - bytes);
        mossbank::IOBuf buf(4);
        std::memcpy(buf.writableData(), bytes, 4);
        buf.append(4);
        Cursor cursor(&buf);
        EXPECT_EQ(0x0102u, s.parseSize(cursor));
    }
}

TEST(SPDYVersionSettingsTest, VersionFromProtocolString)
{
    struct Case {
        const char* text;
        bool known;
        SPDYVersion version;
    } cases[] = {
        { "spdy/3.1", true, SPDY3_1 },
        { "spdy/3", true, SPDY3 },
        { "spdy/2", true, SPDY2 },
        { "SPDY/3.1", false, SPDY2 },
        { "spdy/4", false, SPDY2 },
        { "spdy/3.", false, SPDY2 },
        { "http/1.1", false, SPDY2 },
        { "spdy", false, SPDY2 },
        { "", false, SPDY2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A value no lookup yields shows whether the output was touched.
        auto version = static_cast<SPDYVersion>(7);
        EXPECT_EQ(c.known, versionFromProtocolString(c.text, version));
        EXPECT_EQ(c.known ? c.version : static_cast<SPDYVersion>(7), version);
    }
}

TEST(SPDYVersionSettingsTest, DictionariesAreThePublishedOnes)
{
    // The dictionary ids (Adler-32) are the four bytes after the zlib header
    // of every first header block on the wire: df a2 51 b2 for spdy/2 and
    // e3 c6 a7 c2 for spdy/3.
    struct Case {
        SPDYVersion version;
        std::string expected;
        uint32_t size;
        uLong adler;
    } cases[] = {
        { SPDY2, spdy2Dictionary(), 907, 0xdfa251b2 },
        { SPDY3, spdy3Dictionary(), 1423, 0xe3c6a7c2 },
        { SPDY3_1, spdy3Dictionary(), 1423, 0xe3c6a7c2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const SPDYVersionSettings& s = getVersionSettings(c.version);
        ASSERT_EQ(c.size, s.dictionarySize);
        ASSERT_EQ(c.size, c.expected.size());
        EXPECT_EQ(c.expected, std::string(reinterpret_cast<const char*>(s.dictionary), s.dictionarySize));
        EXPECT_EQ(c.adler, adler32(1, s.dictionary, s.dictionarySize));
    }
    EXPECT_EQ('\0', getVersionSettings(SPDY2).dictionary[906]);
}

TEST(SPDYVersionSettingsDeathTest, VersionOutsideTableStops)
{
    EXPECT_DEATH(getVersionSettings(static_cast<SPDYVersion>(3)), "Check failed: version >= 0 && version < 3 ");
}

TEST(SPDYSettingsListTest, StartsWithStreamLimitAndWindow)
{
    SettingsList list;
    ASSERT_EQ(2u, list.settings().size());
    EXPECT_EQ(2, list.numSet());
    EXPECT_EQ(4u, list.settings()[0].id);
    EXPECT_EQ(100u, list.getSetting(4, 0));
    EXPECT_EQ(7u, list.settings()[1].id);
    EXPECT_EQ(65536u, list.getSetting(7, 0));

    list.setSetting(4, 250, 1);
    EXPECT_EQ(2u, list.settings().size());
    EXPECT_EQ(2, list.numSet());
    EXPECT_EQ(250u, list.getSetting(4, 0));
    EXPECT_EQ(0, list.settings()[0].flags) << "an existing entry keeps its flags";

    EXPECT_FALSE(list.getSetting(1).has_value());
    EXPECT_EQ(9u, list.getSetting(1, 9));
    list.setSetting(1, 5, 0x01);
    EXPECT_EQ(3, list.numSet());
    ASSERT_TRUE(list.getSetting(1).has_value());
    EXPECT_EQ(0x01, list.getSetting(1)->flags);
}

namespace {

// A chain of buffers holding the given pieces, empty pieces included.
std::unique_ptr<mossbank::IOBuf> chainOf(std::initializer_list<std::string> pieces)
{
    std::unique_ptr<mossbank::IOBuf> head;
    for (const auto& piece : pieces) {
        auto buf = toIOBuf(piece);
        if (head)
            head->appendChain(std::move(buf));
        else
            head = std::move(buf);
    }
    return head;
}

} // namespace

TEST(SPDYCursorTest, ReadsAcrossBuffersAndEmptyOnes)
{
    auto chain = chainOf({ "\x01", "", "\x02\x03", "", "", "\x04\x05\x06\x07", "\x08" });
    Cursor cursor(chain.get());
    EXPECT_EQ(8u, cursor.totalLength());
    EXPECT_EQ(0x0102u, cursor.read<uint16_t>());
    EXPECT_EQ(0x03040506u, cursor.read<uint32_t>());
    auto [data, length] = cursor.peek();
    ASSERT_EQ(1u, length);
    EXPECT_EQ(0x07, data[0]);
    auto clone = cursor.clone(2);
    EXPECT_EQ(std::string("\x07\x08"), toString(clone.get()));
    EXPECT_TRUE(cursor.isAtEnd());
    EXPECT_EQ(0u, cursor.clone(0)->chainDataLength());
}

TEST(SPDYCursorTest, ReadingPastTheEndThrowsUnderflow)
{
    auto chain = chainOf({ "\x01\x02", "\x03" });
    struct Case {
        const char* what;
        std::function<void(Cursor&)> op;
    } cases[] = {
        { "read32", [](Cursor& c) { c.read<uint32_t>(); } },
        { "skip", [](Cursor& c) { c.skip(4); } },
        { "clone", [](Cursor& c) { c.clone(4); } },
        { "pull", [](Cursor& c) { char b[4]; c.pull(b, 4); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cursor cursor(chain.get());
        try {
            c.op(cursor);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ("underflow", e.what());
        }
    }
    // A failed skip or clone leaves the position where it was.
    Cursor cursor(chain.get());
    EXPECT_THROW(cursor.skip(5), std::out_of_range);
    EXPECT_EQ(3u, cursor.totalLength());
}

TEST(SPDYCursorTest, WritersOverflowOnlyWhenTheyMayNotGrow)
{
    auto fixed = mossbank::IOBuf::create(4);
    Appender appender(fixed.get(), 0);
    appender.write<uint16_t>(0x0102);
    try {
        appender.write<uint32_t>(1);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("overflow", e.what());
    }
    EXPECT_EQ(std::string("\x01\x02", 2), toString(fixed.get()));

    auto growing = mossbank::IOBuf::create(2);
    Appender grower(growing.get(), 3);
    grower.writeLE<uint32_t>(0x04030201);
    grower.write<uint32_t>(0x05060708);
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07\x08"), toString(growing.get()));
    EXPECT_GT(growing->countChainElements(), 1u);

    // Overwriting crosses buffers and stops at the end of the data.
    RWCursor rw(growing.get());
    rw.write<uint32_t>(0xa1a2a3a4);
    rw.writeLE<uint16_t>(0xb2b1);
    EXPECT_EQ(std::string("\xa1\xa2\xa3\xa4\xb1\xb2\x07\x08"), toString(growing.get()));
    EXPECT_THROW(rw.write<uint32_t>(0), std::out_of_range);
}

TEST(SPDYErrorsTest, StreamFailureMessage)
{
    SPDYStreamFailed failure(true, 5, 1, "empty header name");
    EXPECT_STREQ("new=1 txnID=5 statusCode=1 message=empty header name", failure.what());
    EXPECT_EQ(5u, failure.streamID);
    SPDYSessionFailed session(1);
    EXPECT_EQ(1u, session.statusCode);
}
