// The least run, and the block sizes of the program's reads and writes, which the floors make
// alike (the least run reads and writes in larger blocks). Host code: the std library is allowed.
#pragma once

#include <cstdint>

namespace bench {

constexpr uint32_t copyBlock = 262144;     // the copy loop's largest block
constexpr uint32_t echolistBlock = 16384;  // the echolist's buffer
constexpr uint32_t configBlock = 8192;     // fastecho.cfg's buffer

// The least a program can do that leaves what a run of a benchmark setup leaves, done in the
// current directory (velkor-bench --least-run), with the flushes to the disk that a run makes
// or without them (--least-run --no-flush); 0 when it got through.
int leastRunMain(bool flush);

}  // namespace bench
