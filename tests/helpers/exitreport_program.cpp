// A program that ends as the exit report sees a run end, for the per-build exit report tests:
// a handler before the report marks its turn on standard error, then the report is installed
// as the program does at start-up, and the program stops as its arguments say:
//   error N ADDRESS   run-time error N at ADDRESS (hexadecimal)
//   halt              a controlled stop with exit code 0
//   fatal             a fatal message on the console
// The tests copy it into a directory mapped as a drive, so that the error file's drive is
// the one the platform names as the program's own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "exitreport/exitreport.h"
#include "runtime/runerror.h"

namespace {

rt::ExitHandler handlerBeforeReport = nullptr;

void earlierHandler() {
    std::fputs("earlier handler;", stderr);
    std::fflush(stderr);
    rt::setExitHandler(handlerBeforeReport);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    handlerBeforeReport = rt::exitHandler();
    rt::setExitHandler(earlierHandler);
    ExitReport::install();
    if (std::strcmp(argv[1], "error") == 0 && argc == 4) {
        const int32_t number = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
        const uint32_t address = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
        rt::runErrorAt(number, address, 0);
    }
    if (std::strcmp(argv[1], "halt") == 0) rt::halt(0);
    if (std::strcmp(argv[1], "fatal") == 0) Console::fatal("unable to make reserve copy");
    return 100;
}
