// CollectionBenchmark.cpp: dictionary lookup with string keys, and JSON
// reading through NSJSONSerialization against RapidJSON's DOM parse of the
// same bytes. The ratio of the two JSON figures is printed after the run.
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

void DictionaryLookupStringKeys(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionaryWithCapacity(static_cast<NSUInteger>(count));
    std::vector<Ref<NSString>> keys;
    for (int i = 0; i < count; ++i) {
        Ref<NSString> key = NSString::stringWithFormat("com.example.setting.%d", i);
        dictionary->setObject(NSNumber::numberWithInt(i), key);
        // Separate but equal objects, as keys built at the call site are.
        keys.push_back(NSString::stringWithFormat("com.example.setting.%d", i));
    }
    Ref<NSDictionary> frozen = dictionary->copy();
    size_t next = 0;
    for (auto _ : state) {
        NSObject* value = frozen->objectForKey(keys[next]);
        benchmark::DoNotOptimize(value);
        if (++next == keys.size())
            next = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(DictionaryLookupStringKeys)->Arg(1000);

// About 1 MB of nested objects: records with strings, numbers, flags,
// a nested address and a list of friends.
const std::string& jsonDocument()
{
    static const std::string document = [] {
        std::string text = "{\"users\":[";
        char buffer[512];
        for (int i = 0; text.size() < 1024 * 1024; ++i) {
            if (i)
                text += ',';
            std::snprintf(buffer, sizeof buffer,
                "{\"id\":%d,\"name\":\"User number %d\",\"email\":\"user%d@example.com\",\"score\":%.3f,\"active\":%s,"
                "\"tags\":[\"alpha\",\"beta\",\"caf\\u00e9\"],\"address\":{\"street\":\"%d Main Street\",\"city\":\"Springfield\",\"zip\":\"%05d\"},"
                "\"friends\":[{\"id\":%d,\"name\":\"Friend %d\"},{\"id\":%d,\"name\":\"Friend %d\"}],\"note\":null}",
                i, i, i, i * 0.37, i % 2 ? "true" : "false", i, i * 7 % 100000, i + 1, i + 1, i + 2, i + 2);
            text += buffer;
        }
        text += "]}";
        return text;
    }();
    return document;
}

void JSONReadFoundation(benchmark::State& state)
{
    const std::string& document = jsonDocument();
    Ref<NSData> data = NSData::dataWithBytes(document.data(), static_cast<NSUInteger>(document.size()));
    for (auto _ : state) {
        Ref<NSObject> object = NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingOptions(0), nullptr);
        if (!object)
            state.SkipWithError("the document did not parse");
        benchmark::DoNotOptimize(object.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
}
BENCHMARK(JSONReadFoundation)->Unit(benchmark::kMillisecond);

void JSONReadRapidJSON(benchmark::State& state)
{
    const std::string& document = jsonDocument();
    for (auto _ : state) {
        rapidjson::Document parsed;
        parsed.Parse(document.data(), document.size());
        if (parsed.HasParseError())
            state.SkipWithError("the document did not parse");
        benchmark::DoNotOptimize(&parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
}
BENCHMARK(JSONReadRapidJSON)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations > 0 && !run.error_occurred)
                m_nanoseconds[run.run_name.function_name] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        }
    }
    const std::map<std::string, double>& nanoseconds() const { return m_nanoseconds; }

private:
    std::map<std::string, double> m_nanoseconds;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& times = reporter.nanoseconds();
    auto foundation = times.find("JSONReadFoundation");
    auto rapid = times.find("JSONReadRapidJSON");
    if (foundation != times.end() && rapid != times.end() && rapid->second > 0) {
        std::printf("JSON document: %zu bytes\n", jsonDocument().size());
        std::printf("NSJSONSerialization %.2f ms, RapidJSON DOM %.2f ms, ratio %.2fx\n", foundation->second / 1e6, rapid->second / 1e6,
            foundation->second / rapid->second);
    }
    benchmark::Shutdown();
    return 0;
}
