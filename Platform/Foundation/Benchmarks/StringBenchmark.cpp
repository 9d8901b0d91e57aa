// StringBenchmark.cpp: the string costs paid everywhere: making strings from
// UTF-8, formatting, UTF-8 out, searching and hashing.
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void CreateFromShortUTF8(benchmark::State& state)
{
    for (auto _ : state) {
        Ref<NSString> string = NSString::stringWithUTF8String("com.example.feed.item");
        benchmark::DoNotOptimize(string.get());
    }
}
BENCHMARK(CreateFromShortUTF8);

void CreateFromUTF8(benchmark::State& state)
{
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += "h\xc3\xa9llo w\xc3\xb6rld \xf0\x9f\x98\x80 ";
    text.resize(state.range(0));
    while (!NSString::stringWithUTF8String(text))
        text.pop_back(); // keep the cut on a character boundary
    for (auto _ : state) {
        Ref<NSString> string = NSString::stringWithUTF8String(text);
        benchmark::DoNotOptimize(string.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(CreateFromUTF8)->Arg(64)->Arg(4096);

void FormatObjectIntegerDouble(benchmark::State& state)
{
    NSString* name = NSSTR("feed");
    int count = 42;
    double ratio = 0.8333;
    for (auto _ : state) {
        Ref<NSString> string = NSString::stringWithFormat("%@ has %d items (%.2f)", name, count, ratio);
        benchmark::DoNotOptimize(string.get());
    }
}
BENCHMARK(FormatObjectIntegerDouble);

void FormatNumberDescription(benchmark::State& state)
{
    Ref<NSNumber> number = NSNumber::numberWithDouble(1.5);
    for (auto _ : state) {
        Ref<NSString> string = NSString::stringWithFormat("value=%@", number);
        benchmark::DoNotOptimize(string.get());
    }
}
BENCHMARK(FormatNumberDescription);

void UTF8StringOfNewString(benchmark::State& state)
{
    Ref<NSString> source = NSString::stringWithUTF8String("h\xc3\xa9llo w\xc3\xb6rld, a string of moderate length");
    for (auto _ : state) {
        Ref<NSString> copy = NSString::stringWithString(source);
        benchmark::DoNotOptimize(copy->UTF8String());
    }
}
BENCHMARK(UTF8StringOfNewString);

void RangeOfStringLiteral(benchmark::State& state)
{
    std::string text(1000, 'a');
    text += "needle";
    Ref<NSString> haystack = NSString::stringWithUTF8String(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack->rangeOfString(NSSTR("needle")));
}
BENCHMARK(RangeOfStringLiteral);

void RangeOfStringCaseInsensitive(benchmark::State& state)
{
    std::string text(1000, 'a');
    text += "NEEDLE";
    Ref<NSString> haystack = NSString::stringWithUTF8String(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack->rangeOfString(NSSTR("needle"), NSCaseInsensitiveSearch));
}
BENCHMARK(RangeOfStringCaseInsensitive);

void HashAndEquality(benchmark::State& state)
{
    Ref<NSString> a = NSString::stringWithUTF8String("a typical dictionary key");
    Ref<NSString> b = NSString::stringWithUTF8String("a typical dictionary key");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a->hash());
        benchmark::DoNotOptimize(a->isEqual(b));
    }
}
BENCHMARK(HashAndEquality);

}

BENCHMARK_MAIN();
