// velkor-areas <fastecho.cfg>: lists the area records of a fastecho.cfg, one line each: index,
// area name, whether the description field is empty, and the description as the file holds it
// (raw bytes, usually code page 866). The file is opened for reading only and never written.
// Host tool: the std library is allowed.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "fecfg/fecfg.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkor-areas <fastecho.cfg>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::in);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string image = bytes.str();
    if (image.size() < fecfg::headerSize) {
        std::fprintf(stderr, "velkor-areas: %s has %zu bytes, less than its %u-byte header\n", argv[1], image.size(),
                     fecfg::headerSize);
        return 1;
    }
    try {
        const fecfg::Header header = fecfg::readHeader(image);
        const auto records = fecfg::readRecords(image);
        size_t empty = 0;
        for (const auto& record : records) empty += record.description.empty() ? 1 : 0;
        std::printf("%s: %zu area(s) from byte %llu, %zu without a description, busy flag in \"%s\"\n", argv[1],
                    records.size(), static_cast<unsigned long long>(header.tableOffset), empty,
                    header.busyFlagDirectory.c_str());
        size_t width = 4;
        for (const auto& record : records) width = std::max(width, record.name.size());
        std::printf("%5s  %-*s  %-5s  %s\n", "#", static_cast<int>(width), "area", "empty", "description");
        for (size_t i = 0; i < records.size(); ++i) {
            const fecfg::RecordView& record = records[i];
            // No trailing blanks after an empty description.
            if (record.description.empty()) {
                std::printf("%5zu  %-*s  yes\n", i, static_cast<int>(width), record.name.c_str());
            } else {
                std::printf("%5zu  %-*s  no     %s\n", i, static_cast<int>(width), record.name.c_str(),
                            record.description.c_str());
            }
        }
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "velkor-areas: %s\n", problem.what());
        return 1;
    }
    return 0;
}
