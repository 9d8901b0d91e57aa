// main.cpp: the trellion executable.
#include <cstdio>

int main()
{
    std::puts("trellion: started");
    return 0;
}
