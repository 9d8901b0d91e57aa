# URL loading: URLs, requests and responses, and connections over libcurl
# with TLS checked by OpenSSL.
find_package(CURL REQUIRED)
target_sources(Foundation PRIVATE
  NSURL.cpp
  NSURLAuthenticationChallenge.cpp
  NSURLConnection.cpp
  NSURLConnectionEngine.cpp
  NSURLCredential.cpp
  NSURLProtectionSpace.cpp
  NSURLProtocol.cpp
  NSURLRequest.cpp
  NSURLResponse.cpp
)
target_link_libraries(Foundation PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
trellion_tests(URLLoadingTests
  SOURCES
    Tests/URLConnectionTests.cpp
    Tests/URLParsingTests.cpp
    Tests/URLRequestTests.cpp
    Tests/URLTestServer.cpp
  DEPS Foundation OpenSSL::SSL OpenSSL::Crypto
)
