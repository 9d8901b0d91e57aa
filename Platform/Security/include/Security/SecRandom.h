// SecRandom.h: random bytes from the system's cryptographic source.
#pragma once

#include <cstddef>

struct SecRandom;
using SecRandomRef = const SecRandom*;
inline constexpr SecRandomRef kSecRandomDefault = nullptr;

// Fills `bytes` with `count` random bytes; 0 on success, -1 (and errno)
// when the source fails.
int SecRandomCopyBytes(SecRandomRef random, size_t count, void* bytes);
