// SecRandom.cpp: the kernel's random source.
#include <Security/SecRandom.h>

#include <cerrno>
#include <sys/random.h>

int SecRandomCopyBytes(SecRandomRef, size_t count, void* bytes)
{
    auto* buffer = static_cast<unsigned char*>(bytes);
    while (count) {
        ssize_t read = getrandom(buffer, count, 0);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        buffer += read;
        count -= static_cast<size_t>(read);
    }
    return 0;
}
