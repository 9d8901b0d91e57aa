# Pointer collections: hash tables, map tables and pointer arrays whose
# items are held strongly, weakly or opaquely.
target_sources(Foundation PRIVATE
  NSHashTable.cpp
  NSMapTable.cpp
  NSPointerArray.cpp
  NSPointerFunctions.cpp
  PointerTable.cpp
)
trellion_tests(PointerCollectionTests
  SOURCES
    Tests/PointerCollectionTests.cpp
  DEPS Foundation
)
