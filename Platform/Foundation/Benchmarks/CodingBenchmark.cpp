// CodingBenchmark.cpp: keyed archiving of a store-sized object graph (1000
// records; writing also at 250 and 4000, to show it grows linearly of strings, numbers, dates and arrays, with shared strings), in
// both directions, beside JSON of the same records as a reference point.
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <benchmark/benchmark.h>

namespace {


// withDates: JSON has no dates, so its records carry the time as a number.
Ref<NSArray> records(bool withDates, int count = 1000)
{
    Ref<NSString> author = NSSTR("Page administrator");
    Ref<NSMutableArray> records = NSMutableArray::array();
    for (int i = 0; i < count; ++i) {
        Ref<NSMutableDictionary> record = NSMutableDictionary::dictionary();
        record->setObject(NSString::stringWithFormat("post-%d", i), NSSTR("id"));
        record->setObject(NSString::stringWithFormat("Draft number %d of the weekly update", i), NSSTR("text"));
        record->setObject(author, NSSTR("author"));
        record->setObject(NSNumber::numberWithInt(i * 7), NSSTR("likes"));
        record->setObject(NSNumber::numberWithDouble(i / 3.0), NSSTR("score"));
        record->setObject(NSNumber::numberWithBool(i % 2), NSSTR("published"));
        if (withDates)
            record->setObject(NSDate::dateWithTimeIntervalSince1970(1.7e9 + i), NSSTR("created"));
        else
            record->setObject(NSNumber::numberWithDouble(1.7e9 + i), NSSTR("created"));
        record->setObject(NSArray::arrayWithObjects({ NSSTR("photo"), NSString::stringWithFormat("tag%d", i % 10).get() }), NSSTR("tags"));
        records->addObject(record);
    }
    return records;
}

void KeyedArchive(benchmark::State& state)
{
    Ref<NSArray> graph = records(true, static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(graph);
        bytes = archive->length();
        benchmark::DoNotOptimize(archive);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(KeyedArchive)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void KeyedUnarchive(benchmark::State& state)
{
    Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(records(true));
    for (auto _ : state) {
        Ref<NSObject> graph = NSKeyedUnarchiver::unarchiveObjectWithData(archive);
        benchmark::DoNotOptimize(graph);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive->length()));
}
BENCHMARK(KeyedUnarchive)->Unit(benchmark::kMillisecond);

void JSONWrite(benchmark::State& state)
{
    Ref<NSArray> graph = records(false);
    size_t bytes = 0;
    for (auto _ : state) {
        Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(graph, NSJSONWritingOptions {}, nullptr);
        bytes = json->length();
        benchmark::DoNotOptimize(json);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(JSONWrite)->Unit(benchmark::kMillisecond);

void JSONRead(benchmark::State& state)
{
    Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(records(false), NSJSONWritingOptions {}, nullptr);
    for (auto _ : state) {
        Ref<NSObject> graph = NSJSONSerialization::JSONObjectWithData(json, NSJSONReadingOptions {}, nullptr);
        benchmark::DoNotOptimize(graph);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json->length()));
}
BENCHMARK(JSONRead)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
