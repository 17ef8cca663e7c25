// velkor-holdfile.exe FILE: opens FILE for reading and writing with no sharing, as another
// program holding fastecho.cfg would, says so on standard output, and keeps it open until its
// standard input closes. Test tooling for the Wine cases; not part of the distribution.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkor-holdfile FILE\n");
        return 2;
    }
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("holding %s\n", argv[1]);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return CloseHandle(file) ? 0 : 1;
}
