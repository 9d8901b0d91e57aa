# Archiving: the keyed coder interface, the keyed archiver and unarchiver.
target_sources(Foundation PRIVATE
  CodingSupport.cpp
  NSCoder.cpp
  NSKeyedArchiver.cpp
  NSKeyedUnarchiver.cpp
)
trellion_tests(CodingTests
  SOURCES
    Tests/KeyedArchiverTests.cpp
  DEPS Foundation
)
trellion_fuzzer(KeyedUnarchiverFuzzer
  SOURCES
    Fuzz/KeyedUnarchiverFuzzer.cpp
  DEPS
    Foundation
)
trellion_benchmark(FoundationCodingBenchmarks
  SOURCES Benchmarks/CodingBenchmark.cpp
  DEPS Foundation
)
