// The real Windows program as a file: it must import nothing but KERNEL32.dll.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Picks the first listed program that runs under Wine, dumps its headers with the MinGW objdump
// and compares the DLL names found there with a one-element list. A missing build or a missing
// objdump skips the test, while an objdump that exits with an error fails it.
const e2e::Program& windowsProgram() {
    for (const e2e::Program& program : e2e::programs())
        if (program.underWine) return program;
    throw std::logic_error("no Windows program in the list");
}

TEST(WindowsProgram, ImportsOnlyKernel32) {
    const e2e::Program& program = windowsProgram();
    if (program.file.empty() || !testenv::isFile(program.file))
        GTEST_SKIP() << "the Windows program is not built: '" << program.file << "'";
    const std::string objdump = testenv::findOnPath("i686-w64-mingw32-objdump");
    if (objdump.empty()) GTEST_SKIP() << "i686-w64-mingw32-objdump is not installed";

    const testenv::Result result = testenv::run({{objdump, "-p", program.file}, "", {}, std::chrono::seconds(60)});
    ASSERT_EQ(result.exitCode, 0) << objdump << " -p " << program.file << ": " << result.err;

    std::vector<std::string> dlls;
    std::istringstream text(result.out);
    std::string line;
    const std::string marker = "DLL Name: ";
    while (std::getline(text, line)) {
        const size_t at = line.find(marker);
        // Keeps the rest of the line after the marker, so "DLL Name: KERNEL32.dll" gives
        // "KERNEL32.dll". Repeated names are kept too, and a second entry would fail the
        // comparison.
        if (at != std::string::npos) dlls.push_back(line.substr(at + marker.size()));
    }
    EXPECT_EQ(dlls, std::vector<std::string>{"KERNEL32.dll"}) << "imports of " << program.file;
}

}  // namespace
