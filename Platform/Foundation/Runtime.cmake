# The runtime's remaining half: observation and the runtime functions; the
# object model's tests and benchmark.
target_sources(Foundation PRIVATE
  ${OBJC_DIR}/Reflection.cpp
  NSCFType.cpp
  NSKeyValueObserving.cpp
  NSObjCRuntime.cpp
)
trellion_tests(ObjCTests
  SOURCES
    ${OBJC_DIR}/Tests/ClassLifecycleTests.cpp
    ${OBJC_DIR}/Tests/ReflectionTests.cpp
    ${OBJC_DIR}/Tests/KeyValueCodingTests.cpp
    ${OBJC_DIR}/Tests/KeyValueObservingTests.cpp
    ${OBJC_DIR}/Tests/ObjectMemoryTests.cpp
    ${OBJC_DIR}/Tests/ObjectModelTests.cpp
    ${OBJC_DIR}/Tests/SideTableTests.cpp
  DEPS Foundation
)
trellion_benchmark(ObjCBenchmarks
  SOURCES ${OBJC_DIR}/Benchmarks/RuntimeBenchmark.cpp
  DEPS Foundation
)
# The peer: the same sends in GCC's Objective-C runtime (Debian's gobjc and
# libobjc), compiled by gcc whichever compiler builds the tree.
if(TARGET ObjCBenchmarks)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/MessagingPeer.o
    COMMAND gcc -x objective-c -std=gnu11 -O2 -fPIE -c ${OBJC_DIR}/Benchmarks/MessagingPeer.m -o ${CMAKE_CURRENT_BINARY_DIR}/MessagingPeer.o
    DEPENDS ${OBJC_DIR}/Benchmarks/MessagingPeer.m)
  target_sources(ObjCBenchmarks PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/MessagingPeer.o)
  target_link_libraries(ObjCBenchmarks PRIVATE objc)
endif()

# Faults the compiler must refuse. The dangling-pointer case needs clang's
# lifetime analysis.
file(GLOB _compile_fail_cases RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${OBJC_DIR}/Tests/CompileFail/*.cpp)
set(_compile_fail_flags "")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_compile_fail_flags -Werror=dangling)
else()
  list(FILTER _compile_fail_cases EXCLUDE REGEX "Dangling")
endif()
trellion_compile_fail_tests(ObjCCompileFailTests
  CASES ${_compile_fail_cases}
  FLAGS ${_compile_fail_flags}
  DEPS Foundation
)
