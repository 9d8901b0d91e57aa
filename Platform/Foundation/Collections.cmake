# Collections: sources and tests of this area.
target_sources(Foundation PRIVATE
  NSArray.cpp
  NSDictionary.cpp
  NSEnumerator.cpp
  NSIndexPath.cpp
  NSIndexSet.cpp
  NSJSONSerialization.cpp
  NSOrderedSet.cpp
  NSSet.cpp
  NSSortDescriptor.cpp
)
trellion_tests(CollectionTests
  SOURCES
    Tests/CollectionArrayTests.cpp
    Tests/CollectionDictionaryTests.cpp
    Tests/CollectionSetTests.cpp
    Tests/CFBridgingTests.cpp
    Tests/JSONSerializationTests.cpp
  DEPS Foundation
)
trellion_fuzzer(JSONReaderFuzzer
  SOURCES
    Fuzz/JSONReaderFuzzer.cpp
  DEPS
    Foundation
)
trellion_benchmark(FoundationCollectionBenchmarks
  SOURCES Benchmarks/CollectionBenchmark.cpp
  DEPS Foundation
)
# JSON reading beside simdjson and RapidJSON (Debian's packages).
find_package(simdjson REQUIRED)
trellion_benchmark(FoundationJSONBenchmarks
  SOURCES Benchmarks/JSONBenchmark.cpp
  DEPS Foundation simdjson::simdjson
)
