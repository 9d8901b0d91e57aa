# URL loading: URLs, requests and responses, and connections over libcurl.
target_sources(Foundation PRIVATE
  NSURL.cpp
  NSURLRequest.cpp
  NSURLResponse.cpp
)
trellion_tests(URLLoadingTests
  SOURCES
    Tests/URLParsingTests.cpp
  DEPS Foundation
)
