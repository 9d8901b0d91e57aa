# The runtime's remaining half: observation and the runtime functions; the
# object model's tests and benchmark.
target_sources(Foundation PRIVATE
  ${OBJC_DIR}/Reflection.cpp
  NSKeyValueObserving.cpp
  NSObjCRuntime.cpp
)
trellion_tests(ObjCTests
  SOURCES
    ${OBJC_DIR}/Tests/ClassLifecycleTests.cpp
    ${OBJC_DIR}/Tests/ReflectionTests.cpp
    ${OBJC_DIR}/Tests/KeyValueCodingTests.cpp
    ${OBJC_DIR}/Tests/KeyValueObservingTests.cpp
    ${OBJC_DIR}/Tests/ObjectModelTests.cpp
    ${OBJC_DIR}/Tests/SideTableTests.cpp
  DEPS Foundation
)
trellion_benchmark(ObjCBenchmarks
  SOURCES ${OBJC_DIR}/Benchmarks/RuntimeBenchmark.cpp
  DEPS Foundation
)
