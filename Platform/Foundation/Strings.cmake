# Strings: strings, character sets, numbers and values, data, dates and the
# digest functions; their tests and benchmark.
target_sources(Foundation PRIVATE
  CommonDigest.cpp
  NSCharacterSet.cpp
  NSData.cpp
  NSDate.cpp
  NSLog.cpp
  NSMutableString.cpp
  NSNull.cpp
  NSNumber.cpp
  NSRange.cpp
  NSStringComponents.cpp
  NSStringFormat.cpp
  NSValue.cpp
)

trellion_tests(StringsTests
  SOURCES
    Tests/StringCharacterSetTests.cpp
    Tests/StringComponentsTests.cpp
    Tests/StringFormatTests.cpp
    Tests/StringTests.cpp
    Tests/ValueBytesTests.cpp
    Tests/ValueDataTests.cpp
    Tests/ValueDateTests.cpp
    Tests/ValueDigestTests.cpp
    Tests/ValueNumberTests.cpp
  DEPS Foundation
)
trellion_benchmark(FoundationStringBenchmarks
  SOURCES Benchmarks/StringBenchmark.cpp
  DEPS Foundation
)
