// StringBenchmark.cpp: the string costs paid everywhere: making strings from
// UTF-8, formatting, UTF-8 out, searching and hashing; numbers made and
// released. The ...VersusPeer benchmarks run ours beside the standard
// library's nearest equivalent in alternating rounds (Testing/SideBySide.h).
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <Testing/SideBySide.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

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

// MARK: - Side by side with the standard library

// Short UTF-8 texts as keys and identifiers are: a string made from a
// NUL-terminated text and released, beside std::string doing the same. The
// texts live in writable memory so that neither side's length is folded.
void StringFromUTF8VersusStdString(benchmark::State& state)
{
    static const char* const texts[] = { "feed_item", "com.example.feed.item", "caf\xc3\xa9 item" };
    std::string source = texts[state.range(0)];
    std::vector<char> text(source.c_str(), source.c_str() + source.size() + 1);
    const char* utf8 = text.data();
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i) {
                    benchmark::DoNotOptimize(utf8);
                    Ref<NSString> string = NSString::stringWithUTF8String(utf8);
                    benchmark::DoNotOptimize(string.get());
                }
            },
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i) {
                    benchmark::DoNotOptimize(utf8);
                    std::string string(utf8);
                    benchmark::DoNotOptimize(string.data());
                }
            },
            2000000);
        reportSideBySide(state, result);
    }
    state.SetLabel(std::to_string(source.size()) + " bytes" + (state.range(0) == 2 ? ", not ASCII" : ""));
}
BENCHMARK(StringFromUTF8VersusStdString)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// A number made and released, beside a shared pointer to a boxed int.
void NumberVersusSharedInt(benchmark::State& state)
{
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i) {
                    Ref<NSNumber> number = NSNumber::numberWithInt(static_cast<int32_t>(i));
                    benchmark::DoNotOptimize(number.get());
                }
            },
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i) {
                    std::shared_ptr<int> number = std::make_shared<int>(static_cast<int>(i));
                    benchmark::DoNotOptimize(number.get());
                }
            },
            2000000);
        reportSideBySide(state, result);
    }
}
BENCHMARK(NumberVersusSharedInt)->Iterations(1)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
