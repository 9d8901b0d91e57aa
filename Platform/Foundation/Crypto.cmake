# Cryptography in the platform's C interface (CommonCrypto): AES and HMAC;
# the digests live with the strings (Strings.cmake).
target_sources(Foundation PRIVATE
  CommonCryptor.cpp
  CommonHMAC.cpp
)
trellion_tests(CryptoTests
  SOURCES
    Tests/CryptoTests.cpp
  DEPS Foundation
)
