// JSONBenchmark.cpp: reading API-like JSON documents into Foundation objects
// (parse plus release) beside simdjson's and RapidJSON's DOM parses of the
// same bytes, in alternating rounds (Testing/SideBySide.h).
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>

#include <Testing/SideBySide.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// A deterministic stream of numbers (xorshift), so every run reads the same
// document.
class Dice {
public:
    uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<uint32_t>(m_state >> 16);
    }
    uint32_t below(uint32_t bound) { return next() % bound; }
    bool chance(uint32_t percent) { return below(100) < percent; }

private:
    uint64_t m_state { 0x9e3779b97f4a7c15ull };
};

// A feed page as graph APIs answer it: posts with authors, messages (mostly
// ASCII, some accented letters, emoji, escapes), links, likes and comments
// with paging cursors and summaries, privacy, places, counts and flags.
class FeedWriter {
public:
    std::string document(size_t minimumBytes)
    {
        m_text = "{\"data\":[";
        for (int post = 0; m_text.size() < minimumBytes; ++post) {
            if (post)
                m_text += ',';
            writePost();
        }
        m_text += "],\"paging\":{\"previous\":\"https:\\/\\/graph.example.com\\/v1.0\\/me\\/feed?since=1393718400&limit=25\","
                  "\"next\":\"https:\\/\\/graph.example.com\\/v1.0\\/me\\/feed?until=1393632000&limit=25\"}}";
        return m_text;
    }

private:
    __attribute__((format(printf, 2, 3))) void add(const char* format, ...)
    {
        char buffer[512];
        va_list arguments;
        va_start(arguments, format);
        int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
        m_text.append(buffer, static_cast<size_t>(length));
    }

    uint64_t userId() { return 100000000000000ull + m_dice.below(5000) * 7919ull; }

    void writeName()
    {
        static const char* const first[] = { "Anna", "Ben", "Chlo\\u00e9", "David", "Elif", "Fran\xc3\xa7ois", "Grace", "Hiro", "Ingrid", "Jos\xc3\xa9" };
        static const char* const last[] = { "Smith", "M\xc3\xbcller", "Garc\xc3\xad\x61", "Nguyen", "Kowalski", "O'Brien", "Rossi", "Tanaka" };
        add("\"%s %s\"", first[m_dice.below(10)], last[m_dice.below(8)]);
    }

    void writeUser()
    {
        add("{\"name\":");
        writeName();
        add(",\"id\":\"%" PRIu64 "\"}", userId());
    }

    void writeTime(const char* key)
    {
        add("\"%s\":\"2014-%02u-%02uT%02u:%02u:%02u+0000\"", key, 1 + m_dice.below(12), 1 + m_dice.below(28), m_dice.below(24), m_dice.below(60), m_dice.below(60));
    }

    void writeMessage()
    {
        static const char* const words[] = { "the", "weekend", "was", "great", "photos", "from", "our", "trip", "to", "caf\xc3\xa9",
            "see", "you", "soon", "\\\"finally\\\"", "\xf0\x9f\x98\x80", "new", "record", "today", "thanks", "everyone", "na\\u00efve", "line\\nbreak" };
        m_text += '"';
        uint32_t count = 3 + m_dice.below(30);
        for (uint32_t i = 0; i < count; ++i) {
            if (i)
                m_text += ' ';
            m_text += words[m_dice.below(sizeof words / sizeof words[0])];
        }
        m_text += '"';
    }

    void writeCursors()
    {
        add("\"paging\":{\"cursors\":{\"after\":\"MTAxNTM%05u\",\"before\":\"MTAxNTI%05u\"}}", m_dice.below(100000), m_dice.below(100000));
    }

    void writeLikes()
    {
        add("\"likes\":{\"data\":[");
        uint32_t count = m_dice.below(8);
        for (uint32_t i = 0; i < count; ++i) {
            if (i)
                m_text += ',';
            writeUser();
        }
        add("],");
        writeCursors();
        add("}");
    }

    void writeComments()
    {
        add("\"comments\":{\"data\":[");
        uint32_t count = m_dice.below(5);
        for (uint32_t i = 0; i < count; ++i) {
            if (i)
                m_text += ',';
            add("{\"id\":\"%" PRIu64 "_%u\",\"from\":", userId(), m_dice.below(1000000));
            writeUser();
            add(",\"message\":");
            writeMessage();
            add(",\"can_remove\":%s,", m_dice.chance(20) ? "true" : "false");
            writeTime("created_time");
            add(",\"like_count\":%u,\"user_likes\":%s}", m_dice.below(50), m_dice.chance(30) ? "true" : "false");
        }
        add("],");
        writeCursors();
        add(",\"summary\":{\"order\":\"chronological\",\"total_count\":%u}}", count + m_dice.below(40));
    }

    void writePost()
    {
        static const char* const types[] = { "status", "photo", "link", "video" };
        uint64_t author = userId();
        add("{\"id\":\"%" PRIu64 "_%u\",\"from\":", author, m_dice.below(100000000));
        writeUser();
        add(",\"message\":");
        writeMessage();
        add(",\"type\":\"%s\",\"status_type\":\"mobile_status_update\",", types[m_dice.below(4)]);
        writeTime("created_time");
        m_text += ',';
        writeTime("updated_time");
        add(",\"link\":\"https:\\/\\/www.example.com\\/photo.php?fbid=%u&set=a.%u.%u.%" PRIu64 "&type=1\"", m_dice.next(), m_dice.below(100000), m_dice.below(1000), author);
        add(",\"privacy\":{\"value\":\"%s\",\"description\":\"%s\"}", m_dice.chance(50) ? "EVERYONE" : "ALL_FRIENDS", m_dice.chance(50) ? "Public" : "Your friends");
        if (m_dice.chance(30)) {
            add(",\"place\":{\"id\":\"%u\",\"name\":\"Caf\xc3\xa9 %u\",\"location\":{\"street\":\"%u Main Street\",\"city\":\"Menlo Park\",\"country\":\"United States\","
                "\"latitude\":%.6f,\"longitude\":%.6f,\"zip\":\"%05u\"}}",
                m_dice.next(), m_dice.below(100), m_dice.below(2000), 37.0 + m_dice.below(1000000) / 1e6, -122.0 - m_dice.below(1000000) / 1e6, m_dice.below(100000));
        }
        if (m_dice.chance(50))
            add(",\"shares\":{\"count\":%u}", m_dice.below(500));
        add(",\"application\":%s", m_dice.chance(70) ? "null" : "{\"name\":\"Mobile\",\"namespace\":\"mobile\",\"id\":\"2915120374\"}");
        m_text += ',';
        writeLikes();
        m_text += ',';
        writeComments();
        add(",\"is_hidden\":%s,\"is_published\":true,\"score\":%.4f,\"rank\":%u,\"edge_weight\":%u.%u}", m_dice.chance(5) ? "true" : "false",
            m_dice.below(10000) / 10000.0, m_dice.below(1000), m_dice.below(100), m_dice.below(1000));
    }

    Dice m_dice;
    std::string m_text;
};

const std::string& feedDocument(size_t megabytes)
{
    static const std::string one = FeedWriter().document(1 << 20);
    static const std::string ten = FeedWriter().document(10 << 20);
    return megabytes == 1 ? one : ten;
}

enum class Peer { Simdjson, RapidJSON };

// The number of posts a parse found, so each side's work is checked.
size_t postCount(const NSObject* root)
{
    auto* dictionary = dyn_cast<NSDictionary>(root);
    auto* posts = dictionary ? dyn_cast<NSArray>(dictionary->objectForKey(NSSTR("data"))) : nullptr;
    return posts ? posts->count() : 0;
}

void JSONReadVersusPeer(benchmark::State& state)
{
    size_t megabytes = static_cast<size_t>(state.range(0));
    auto peer = static_cast<Peer>(state.range(1));
    const std::string& document = feedDocument(megabytes);
    Ref<NSData> data = NSData::dataWithBytes(document.data(), static_cast<NSUInteger>(document.size()));
    simdjson::padded_string padded(document);
    simdjson::dom::parser simdjsonParser;

    size_t oursPosts = 0;
    size_t peerPosts = 0;
    auto ours = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            Ref<NSObject> root = NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingOptions(0), nullptr);
            oursPosts = postCount(root);
        }
    };
    auto simdjson = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            simdjson::dom::element root;
            if (simdjsonParser.parse(padded).get(root) != simdjson::SUCCESS)
                return;
            simdjson::dom::array posts;
            peerPosts = root["data"].get(posts) == simdjson::SUCCESS ? posts.size() : 0;
        }
    };
    auto rapidjson = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            rapidjson::Document parsed;
            parsed.Parse(document.data(), document.size());
            const rapidjson::Value* posts = parsed.IsObject() && parsed.HasMember("data") ? &parsed["data"] : nullptr;
            peerPosts = posts && posts->IsArray() ? posts->Size() : 0;
        }
    };
    size_t operations = megabytes == 1 ? 5 : 1;
    for (auto _ : state) {
        SideBySide result = peer == Peer::Simdjson ? compareSideBySide(ours, simdjson, operations, 11) : compareSideBySide(ours, rapidjson, operations, 11);
        reportSideBySide(state, result);
    }
    if (!oursPosts || oursPosts != peerPosts)
        state.SkipWithError("the parses disagree");
    state.counters["bytes"] = static_cast<double>(document.size());
    state.SetLabel(peer == Peer::Simdjson ? "vs simdjson DOM" : "vs RapidJSON DOM");
}
BENCHMARK(JSONReadVersusPeer)
    ->Args({ 1, static_cast<int>(Peer::Simdjson) })
    ->Args({ 10, static_cast<int>(Peer::Simdjson) })
    ->Args({ 1, static_cast<int>(Peer::RapidJSON) })
    ->Args({ 10, static_cast<int>(Peer::RapidJSON) })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
