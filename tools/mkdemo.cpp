// velkor-mkdemo <dir>: writes the demo's fastecho.cfg into dir: ten areas, some of whose tags
// the demo echolist lists, a few with descriptions already, and the busy flag in dir itself.
// Host tool: the std library is allowed.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "fecfg/fecfg.h"

namespace {

// The DOS form of an absolute host path, as the programs see it on this machine (Z: is "/").
std::string dosPath(const std::string& hostPath) {
    std::string dos = "Z:" + hostPath;
    for (char& c : dos)
        if (c == '/') c = '\\';
    return dos;
}

fecfg::Config demoConfig(const std::string& flagDirectory) {
    fecfg::Config config;
    // Something between the header and the area table, as a real file has.
    config.skipBytes = 64;
    config.precedingRecordCount = 2;
    config.precedingRecordSize = 120;
    config.busyFlagDirectory = flagDirectory;
    config.areas = {
        {"ANDROID.UNLIMITED", 0x01, "C:\\FE\\MSG\\ANDROID", ""},
        {"CRIMEA.TALK", 0x01, "C:\\FE\\MSG\\CRIMEA", ""},
        {"FIDONET.HISTORY", 0x01, "C:\\FE\\MSG\\FIDOHIST", "History of FidoNet (our own text)"},
        {"HUMOR.FILTERED", 0x01, "C:\\FE\\MSG\\HUMOR", ""},
        {"LOCAL.SYSOP", 0x03, "C:\\FE\\MSG\\LOCAL", "Sysops of this system only"},
        {"R50.BONE", 0x21, "C:\\FE\\MSG\\R50BONE", ""},
        {"R50.SYSOP", 0x21, "C:\\FE\\MSG\\R50SYSOP", ""},
        {"RU.BASIC", 0x01, "C:\\FE\\MSG\\RUBASIC", ""},
        {"RU.MOZILLA", 0x01, "C:\\FE\\MSG\\MOZILLA", ""},
        {"BADMAIL", 0x07, "C:\\FE\\MSG\\BAD", ""},
    };
    // The tosser's own fields, which velkor-check shows: the area count matches the records.
    config.revision = 6;
    config.areaCount = static_cast<uint16_t>(config.areas.size());
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkor-mkdemo <directory>\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (::realpath(argv[1], resolved) == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string dir = resolved;
    const std::string name = dir + "/fastecho.cfg";
    try {
        const std::string image = demoConfig(dosPath(dir)).build();
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        if (!out.flush()) {
            std::perror(name.c_str());
            return 1;
        }
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "velkor-mkdemo: %s\n", problem.what());
        return 1;
    }
    std::printf("wrote %s\n", name.c_str());
    return 0;
}
