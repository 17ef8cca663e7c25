// The Linux archive velkor-0.3-linux-x86_64.tar.gz, made with CPack from this build tree: its
// members and their bytes, cmake --install of the same set, and the setup that
// docs/emulator.txt describes, run from the unpacked archive as a sysop copies it from there.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

#ifndef VELKOR_SOURCE_DIR
#error "VELKOR_SOURCE_DIR names the source tree"
#endif
#ifndef VELKOR_CMAKE
#error "VELKOR_CMAKE names the cmake program"
#endif

namespace {

constexpr const char* packageName = "velkor-0.3-linux-x86_64";
const std::vector<std::string> programs = {"velkor-w32",       "velkor-os2",       "velkor-dpmi",
                                           "velkor-check-w32", "velkor-check-os2", "velkor-check-dpmi",
                                           "velkor-list-w32",  "velkor-list-os2",  "velkor-list-dpmi"};
const std::vector<std::string> texts = {"velkor.txt", "Velkor.cfg", "local.cfg", "emulator.txt"};

std::string buildTree() {
    const std::string bin = VELKOR_BIN_DIR;
    return bin.substr(0, bin.rfind('/'));
}
std::string cpack() {
    const std::string cmake = VELKOR_CMAKE;
    return cmake.substr(0, cmake.rfind('/') + 1) + "cpack";
}

// Installing writes the tree's install manifest, so parallel test processes take turns.
class TreeLock {
public:
    TreeLock() : fd_(::open((buildTree() + "/install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~TreeLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

private:
    int fd_;
};

testenv::Result runFor(const std::vector<std::string>& argv, const std::string& directory = "",
                       const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    return testenv::run({argv, directory, environment, std::chrono::minutes(2)});
}

// The archive, made once per test process into a directory of its own.
struct Package {
    testenv::TempDir dir;
    std::string path;
    std::string failure;
};

const Package& thePackage() {
    static Package p;
    static const bool made = [] {
        const TreeLock lock;
        const testenv::Result result = runFor({cpack(), "-G", "TGZ", "--config", buildTree() + "/CPackConfig.cmake",
                                               "-B", p.dir.path()});
        p.path = p.dir / (std::string(packageName) + ".tar.gz");
        if (result.timedOut || result.exitCode != 0)
            p.failure = "cpack: " + result.how() + "\n" + result.out + result.err;
        else if (!testenv::isFile(p.path))
            p.failure = "cpack made no " + p.path + "\n" + result.out;
        return true;
    }();
    (void)made;
    return p;
}

bool executable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0111) == 0111;
}

// What dir holds: the six programs from this tree and the four texts from docs/, nothing else.
void expectTheSet(const std::string& dir, const std::string& what) {
    std::set<std::string> names, expected;
    for (const auto& [name, entry] : testenv::snapshot(dir, programs)) names.insert(name + (entry.directory ? "/" : ""));
    for (const auto* list : {&programs, &texts}) expected.insert(list->begin(), list->end());
    EXPECT_EQ(names, expected) << what;
    for (const std::string& program : programs) {
        if (!testenv::isFile(dir + "/" + program)) continue;  // reported with the names
        EXPECT_TRUE(testenv::readFile(dir + "/" + program) == testenv::readFile(std::string(VELKOR_BIN_DIR) + "/" + program))
            << program << " in " << what << " is not the one of " << VELKOR_BIN_DIR;
        EXPECT_TRUE(executable(dir + "/" + program)) << program << " in " << what << " is not executable";
    }
    for (const std::string& text : texts) {
        if (!testenv::isFile(dir + "/" + text)) continue;
        const std::string source = testenv::readFile(std::string(VELKOR_SOURCE_DIR) + "/docs/" + text);
        const std::string bytes = testenv::readFile(dir + "/" + text);
        EXPECT_TRUE(bytes == source) << text << " in " << what << " is not docs/" << text << ": "
                                     << testenv::firstDifference(source, bytes);
    }
}

#define REQUIRE_PACKAGE(package) ASSERT_EQ((package).failure, "")

TEST(LinuxArchive, HoldsTheProgramsTheManualTheSampleAndTheHowTo) {
    const Package& package = thePackage();
    REQUIRE_PACKAGE(package);
    testenv::TempDir dir;
    const testenv::Result unpacked = runFor({VELKOR_CMAKE, "-E", "tar", "xf", package.path}, dir.path());
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.how() << "\n" << unpacked.err;

    std::set<std::string> top;
    for (const auto& [name, entry] : testenv::snapshot(dir.path(), {}))
        if (name.find('/') == std::string::npos) top.insert(name + (entry.directory ? "/" : ""));
    EXPECT_EQ(top, std::set<std::string>{std::string(packageName) + "/"}) << "the top of " << package.path;
    expectTheSet(dir / packageName, package.path);
}

TEST(LinuxArchive, InstallPutsTheSameSetUnderThePrefix) {
    testenv::TempDir prefix;
    testenv::Result installed;
    {
        const TreeLock lock;
        installed = runFor({VELKOR_CMAKE, "--install", buildTree(), "--prefix", prefix.path()});
    }
    ASSERT_EQ(installed.exitCode, 0) << installed.how() << "\n" << installed.out << installed.err;
    expectTheSet(prefix.path(), "cmake --install " + buildTree() + " --prefix " + prefix.path());
}

// The programs load nothing but the C library: the C++ library is linked in, so the archive runs
// wherever a recent enough glibc is. The sanitizer tree links it as a shared library.
TEST(LinuxArchive, ProgramsNeedOnlyTheCLibrary) {
    if (VELKOR_SANITIZED) GTEST_SKIP() << "the sanitizer tree's programs load the shared C++ library";
    const std::string readelf = testenv::findOnPath("readelf");
    if (readelf.empty()) GTEST_SKIP() << "readelf is not installed";
    for (const std::string& program : programs) {
        const std::string file = std::string(VELKOR_BIN_DIR) + "/" + program;
        const testenv::Result result = runFor({readelf, "-d", file});
        ASSERT_EQ(result.exitCode, 0) << readelf << " -d " << file << ": " << result.err;
        // "0x0000000000000001 (NEEDED)  Shared library: [libc.so.6]"
        std::set<std::string> needed;
        const std::string mark = "(NEEDED)";
        for (size_t at = result.out.find(mark); at != std::string::npos; at = result.out.find(mark, at + 1)) {
            const size_t open = result.out.find('[', at), close = result.out.find(']', at);
            if (open != std::string::npos && close != std::string::npos && open < close)
                needed.insert(result.out.substr(open + 1, close - open - 1));
        }
        needed.erase("ld-linux-x86-64.so.2");  // glibc's own loader
        EXPECT_EQ(needed, std::set<std::string>{"libc.so.6"}) << program;
    }
}

// The script at the end of emulator.txt, from "#!/bin/sh" to "exit $code", with the how-to's
// fido tree /home/fido/dos set to fido.
std::string howToScript(const std::string& howTo, const std::string& fido) {
    const size_t start = howTo.find("   #!/bin/sh\r\n");
    const size_t end = howTo.find("   exit $code\r\n");
    if (start == std::string::npos || end == std::string::npos) return "";
    std::string script;
    for (size_t at = start; at <= end;) {
        const size_t lineEnd = howTo.find("\r\n", at);
        script += howTo.substr(at + 3, lineEnd - at - 3) + "\n";
        at = lineEnd + 2;
    }
    testenv::replaceAll(script, "/home/fido/dos", fido);
    return script;
}

// The demo setup (scripts/demo: velkor-mkdemo's fastecho.cfg, demo/echo50.lst) in the fido tree
// where the shipped sample looks for it, the archive unpacked into it as emulator.txt says, and
// velkor-check-dpmi and the how-to's script run from elsewhere with the sample as shipped.
TEST(LinuxArchive, RunsTheDemoSetupBesideAnEmulatorAsTheHowToSays) {
    const Package& package = thePackage();
    REQUIRE_PACKAGE(package);
    if (testenv::findOnPath("tar").empty()) GTEST_SKIP() << "tar is not installed";
    testenv::TempDir fido;
    testenv::makeDirectories(fido / "velkor");
    const testenv::Result unpacked =
        runFor({"tar", "-xzf", package.path, "--strip-components=1", "-C", fido / "velkor"});
    ASSERT_EQ(unpacked.exitCode, 0) << "tar: " << unpacked.how() << "\n" << unpacked.err;
    testenv::makeDirectories(fido / "fe");
    const testenv::Result made = runFor({std::string(VELKOR_BIN_DIR) + "/velkor-mkdemo", fido / "fe"});
    ASSERT_EQ(made.exitCode, 0) << "velkor-mkdemo: " << made.how() << "\n" << made.err;
    testenv::copyFile(std::string(VELKOR_SOURCE_DIR) + "/demo/echo50.lst", fido / "fe/echo.lst");
    const std::string image = testenv::readFile(fido / "fe/fastecho.cfg");

    const std::string script = howToScript(testenv::readFile(fido / "velkor/emulator.txt"), fido.path());
    ASSERT_NE(script, "") << "emulator.txt holds no script from #!/bin/sh to exit $code";
    testenv::writeFile(fido / "velkor.sh", script);
    testenv::TempDir elsewhere;
    const std::pair<std::string, std::string> drives{"VELKOR_DRIVES", "C=" + fido.path()};

    const testenv::Result checked = runFor({fido / "velkor/velkor-check-dpmi"}, elsewhere.path(), {drives});
    EXPECT_EQ(checked.exitCode, 0) << "velkor-check-dpmi: " << checked.how() << "\n" << checked.out;

    const testenv::Result run = runFor({"sh", fido / "velkor.sh"}, elsewhere.path());
    const std::string context = "the how-to's script:\n" + script + "output:\n" + run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << context;
    EXPECT_NE(run.out.find("\r\n  parsing config: C:\\velkor\\Velkor.cfg\r\n"), std::string::npos) << context;
    const std::string thanks = "Velkor: the run went through.\n";
    EXPECT_TRUE(run.out.size() >= thanks.size() && run.out.ends_with(thanks)) << context;
    EXPECT_FALSE(testenv::readFile(fido / "fe/fastecho.cfg") == image) << "no description written; " << context;
    EXPECT_TRUE(testenv::readFile(fido / "fe/fastecho.bak") == image) << context;
    ASSERT_TRUE(testenv::isFile(fido / "fe/VELKOR.LOG")) << context;
    EXPECT_NE(testenv::readFile(fido / "fe/VELKOR.LOG").find("description(s) were added to 7 area(s)\r\n"),
              std::string::npos)
        << context;

    // A run-time error (no memory for the run): its file is in the root of the fido tree, where
    // the how-to and the script say.
    const testenv::Result failed =
        runFor({"sh", fido / "velkor.sh"}, elsewhere.path(), {{"VELKOR_HOST_MEMORY", "4096"}});
    const std::string failedContext = "with VELKOR_HOST_MEMORY=4096, output:\n" + failed.out + failed.err;
    EXPECT_EQ(failed.exitCode, 203) << failedContext;
    EXPECT_TRUE(failed.out.ends_with("Velkor ended with run-time error 203: look at " + fido.path() +
                                     "/_error!_.dp$\n"))
        << failedContext;
    EXPECT_TRUE(testenv::isFile(fido / "_error!_.dp$")) << failedContext;
}

}  // namespace
