// CollectionBenchmark.cpp: dictionary lookup with string keys. (JSON reading
// is measured beside its peers in JSONBenchmark.cpp.)
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <benchmark/benchmark.h>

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

}

BENCHMARK_MAIN();
