# The runtime's remaining half: observation; runtime tests.
target_sources(Foundation PRIVATE
  NSKeyValueObserving.cpp
)
trellion_tests(ObjCTests
  SOURCES
    ${OBJC_DIR}/Tests/ObjectModelTests.cpp
  DEPS Foundation
)
