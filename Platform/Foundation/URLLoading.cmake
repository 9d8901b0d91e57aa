# URL loading: URLs, requests and responses, connections over libcurl with
# TLS checked by OpenSSL, URL protocols, the response cache, cookies, and
# the streams request bodies are read from.
find_package(CURL REQUIRED)
target_sources(Foundation PRIVATE
  NSHTTPCookie.cpp
  NSHTTPCookieStorage.cpp
  NSStream.cpp
  NSURL.cpp
  NSURLAuthenticationChallenge.cpp
  NSURLCache.cpp
  NSURLConnection.cpp
  NSURLConnectionEngine.cpp
  NSURLCredential.cpp
  NSURLProtectionSpace.cpp
  NSURLProtocol.cpp
  NSURLRequest.cpp
  NSURLResponse.cpp
  NSURLServerTrust.cpp
)
target_link_libraries(Foundation PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
trellion_tests(URLLoadingTests
  SOURCES
    Tests/URLCacheCookieTests.cpp
    Tests/URLConnectionTests.cpp
    Tests/URLParsingTests.cpp
    Tests/URLProtocolTests.cpp
    Tests/URLRequestTests.cpp
    Tests/URLTestServer.cpp
  DEPS Foundation OpenSSL::SSL OpenSSL::Crypto
)
