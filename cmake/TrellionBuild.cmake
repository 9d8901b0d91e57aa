# Build conventions shared by every library of the tree.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

option(TRELLION_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TRELLION_TSAN "Build with ThreadSanitizer" OFF)
option(TRELLION_WERROR "Treat warnings as errors" OFF)
option(TRELLION_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(TRELLION_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wnon-virtual-dtor -Woverloaded-virtual)
# Clang checks what gcc cannot: lock annotations (ObjC/Lock.h) and raw
# pointers kept from temporary references (Ref's lifetime-bound conversion).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND TRELLION_WARNINGS -Wthread-safety -Wdangling -Wreturn-stack-address)
endif()
if(TRELLION_WERROR)
  list(APPEND TRELLION_WARNINGS -Werror)
endif()

if(TRELLION_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TRELLION_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Instrument all code for coverage; only fuzzer targets link the fuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TRELLION_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
# Every build keeps frame pointers: crash reports walk the stacks of other
# threads by them.
add_compile_options(-fno-omit-frame-pointer)

# trellion_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [INCLUDE_DIRS ...])
# A library of one directory: public headers under include/, sources and
# private headers beside this CMakeLists, tests in Tests/.
function(trellion_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS;INCLUDE_DIRS" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${ARG_INCLUDE_DIRS}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TRELLION_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME trellion-${name})
endfunction()

# trellion_tests(NAME SOURCES ... DEPS ...)
# One test executable run by CTest. Tests run on the main thread with a main
# run loop (Testing/TestMain.cpp) and a temporary application container each.
function(trellion_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TRELLION_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} TestSupport)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "TRELLION_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# trellion_web_engine_test(NAME): a test executable that makes web views:
# the leak checker is told what the engine's libraries keep until exit.
function(trellion_web_engine_test name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Testing/web-engine-leaks.supp")
endfunction()

# trellion_compile_fail_tests(NAME CASES ... DEPS target): faults the
# compiler must refuse. Each case compiles as written (with the include
# directories of DEPS) and fails with the text of its `// expect:` line when
# built with -DFAULT (Tools/compile-fail.py).
function(trellion_compile_fail_tests name)
  cmake_parse_arguments(ARG "" "DEPS" "CASES;FLAGS" ${ARGN})
  set(_cases "")
  foreach(c IN LISTS ARG_CASES)
    list(APPEND _cases ${CMAKE_CURRENT_SOURCE_DIR}/${c})
  endforeach()
  set(_flags "")
  foreach(f IN LISTS ARG_FLAGS)
    list(APPEND _flags --flag=${f})
  endforeach()
  add_test(NAME ${name}
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/Tools/compile-fail.py
      --compiler ${CMAKE_CXX_COMPILER} ${_flags}
      "--include=$<JOIN:$<TARGET_PROPERTY:${ARG_DEPS},INTERFACE_INCLUDE_DIRECTORIES>,;--include=>"
      ${_cases}
    COMMAND_EXPAND_LISTS)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# trellion_benchmark(NAME SOURCES ... DEPS ...): built by `make bench` only.
function(trellion_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TRELLION_WARNINGS})
  # Testing/SideBySide.h: ours and a peer measured in alternating rounds.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Testing/include)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
  set_property(GLOBAL APPEND PROPERTY TRELLION_BENCHMARKS ${name})
endfunction()

# trellion_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target, built only
# with clang and TRELLION_FUZZ=ON, by `make fuzz`.
function(trellion_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TRELLION_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TRELLION_WARNINGS} -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY TRELLION_FUZZERS ${name})
endfunction()
