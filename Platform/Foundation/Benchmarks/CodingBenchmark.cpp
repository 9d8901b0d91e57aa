// CodingBenchmark.cpp: keyed archiving of a store-sized object graph (1000
// records of strings, numbers, dates and arrays, with shared strings), in
// both directions, beside JSON of the same records as a reference point;
// writing also per record at 250, 4,000 and 16,000 records, to show that it
// grows linearly.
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

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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
    int count = static_cast<int>(state.range(0));
    Ref<NSArray> graph = records(true, count);
    size_t bytes = 0;
    for (auto _ : state) {
        Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(graph);
        bytes = archive->length();
        benchmark::DoNotOptimize(archive);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["per_record"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(KeyedArchive)->Arg(250)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Microseconds per record written at each size, the median of rounds that
// take the sizes in turn (so all see the same machine), and the growth from
// the smallest to the largest.
void KeyedArchivePerRecord(benchmark::State& state)
{
    const int sizes[] = { 250, 4000, 16000 };
    std::vector<Ref<NSArray>> graphs;
    for (int size : sizes)
        graphs.push_back(records(true, size));
    std::vector<std::vector<double>> times(std::size(sizes));
    auto archiveOnce = [&](size_t index) {
        auto start = std::chrono::steady_clock::now();
        // The small graph several times, so that each round takes a while.
        int repeats = 16000 / sizes[index];
        for (int i = 0; i < repeats; ++i) {
            Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(graphs[index]);
            benchmark::DoNotOptimize(archive);
        }
        std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / (repeats * sizes[index]);
    };
    for (auto _ : state) {
        for (size_t index = 0; index < std::size(sizes); ++index)
            archiveOnce(index); // warm-up
        for (int round = 0; round < 7; ++round) {
            for (size_t step = 0; step < std::size(sizes); ++step) {
                size_t index = (step + static_cast<size_t>(round)) % std::size(sizes);
                times[index].push_back(archiveOnce(index));
            }
        }
    }
    std::vector<double> medians;
    for (size_t index = 0; index < std::size(sizes); ++index) {
        std::vector<double>& values = times[index];
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        medians.push_back(values[values.size() / 2]);
        state.counters["us_per_record_" + std::to_string(sizes[index])] = medians.back();
    }
    state.counters["growth_16000_vs_250"] = medians.back() / medians.front();
}
BENCHMARK(KeyedArchivePerRecord)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    int count = static_cast<int>(state.range(0));
    Ref<NSArray> graph = records(false, count);
    size_t bytes = 0;
    for (auto _ : state) {
        Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(graph, NSJSONWritingOptions {}, nullptr);
        bytes = json->length();
        benchmark::DoNotOptimize(json);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["per_record"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Also at the archive's smallest and largest sizes: how a plain walk of the
// same records grows.
BENCHMARK(JSONWrite)->Arg(1000)->Arg(250)->Arg(16000)->Unit(benchmark::kMillisecond);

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
