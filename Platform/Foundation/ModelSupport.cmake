# Model support: predicates and expressions with their format parser, value
# transformers and the undo manager, which object stores and model layers
# build on; their tests and the format parser's fuzzer.
target_sources(Foundation PRIVATE
  NSComparisonPredicate.cpp
  NSCompoundPredicate.cpp
  NSExpression.cpp
  NSPredicate.cpp
  NSUndoManager.cpp
  NSValueTransformer.cpp
  PredicateParser.cpp
)
trellion_tests(ModelSupportTests
  SOURCES
    Tests/PredicateEvaluationTests.cpp
    Tests/PredicateFormatTests.cpp
    Tests/UndoManagerTests.cpp
    Tests/ValueTransformerTests.cpp
  DEPS Foundation
)
trellion_fuzzer(PredicateFormatFuzzer
  SOURCES
    Fuzz/PredicateFormatFuzzer.cpp
  DEPS
    Foundation
)
