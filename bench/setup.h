// Benchmark setups: a fastecho.cfg of many areas, a large echolist and a Velkor.cfg, made
// deterministically from a fixed seed, together with the fastecho.cfg a correct run must leave.
// Host code: the std library is allowed.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct SetupShape {
    std::string name;    // also the directory name under the data directory
    uint32_t areas;      // area records in fastecho.cfg
    uint32_t lines;      // physical lines of the echolist
    uint64_t seed;
};

// What a setup holds, as written into its source directory.
struct Setup {
    SetupShape shape;
    std::string directory;      // <data>/<name>
    std::string sourceDir;      // pristine files: fastecho.cfg, echolist.lst, Velkor.cfg, expected.cfg
    std::string flagDir;        // where the busy flag goes (named in the header)
    uint64_t configBytes = 0;
    uint64_t echolistBytes = 0;
    uint32_t emptyAreas = 0;    // areas without a description: the fields a run writes
    uint32_t badLines = 0;      // lines that give a warning
};

// Makes the setup in <dataDir>/<shape.name> unless an identical one (same shape, same generator
// version) is already there. Throws std::runtime_error on a file error.
Setup prepareSetup(const SetupShape& shape, const std::string& dataDir, bool verbose);

}  // namespace bench
