# Attributed strings: the class cluster, its concrete classes and tests.
target_sources(Foundation PRIVATE
  NSAttributedString.cpp
  NSAttributedStringStorage.cpp
  NSMutableAttributedString.cpp
)

trellion_tests(AttributedStringTests
  SOURCES
    Tests/AttributedStringTests.cpp
  DEPS Foundation
)
