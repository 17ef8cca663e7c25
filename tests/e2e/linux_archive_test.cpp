// What a sysop gets on Linux, made with CPack from this build tree: the archive
// velkor-0.3-linux-x86_64.tar.gz (one directory, for the fido tree) with its members and their
// bytes, the programs stripped; cmake --install in the GNU layout with its man pages; the DEB
// package's fields and files; and the setup that docs/emulator.txt describes, run with its
// script velkor-run.sh copied out of the unpacked archive.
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
const std::vector<std::string> texts = {"velkor.txt", "Velkor.cfg", "local.cfg", "emulator.txt", "LICENSE",
                                        "velkor-run.sh"};
const std::vector<std::string> manPages = {"velkor", "velkor-check", "velkor-list"};

std::string sourceOf(const std::string& text) {
    return std::string(VELKOR_SOURCE_DIR) + (text == "LICENSE" ? "/" : "/docs/") + text;
}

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

// The archive and the DEB package, made once per test process into a directory of its own.
struct Package {
    testenv::TempDir dir;
    std::string path;  // the archive
    std::string deb;
    std::string failure;
};

const Package& thePackage() {
    static Package p;
    static const bool made = [] {
        const TreeLock lock;
        const testenv::Result result = runFor({cpack(), "-G", "TGZ;DEB", "--config",
                                               buildTree() + "/CPackConfig.cmake", "-B", p.dir.path()});
        p.path = p.dir / (std::string(packageName) + ".tar.gz");
        p.deb = p.dir / "velkor_0.3_amd64.deb";
        if (result.timedOut || result.exitCode != 0)
            p.failure = "cpack: " + result.how() + "\n" + result.out + result.err;
        else if (!testenv::isFile(p.path) || !testenv::isFile(p.deb))
            p.failure = "cpack made no " + p.path + " or " + p.deb + "\n" + result.out;
        return true;
    }();
    (void)made;
    return p;
}

bool executable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0111) == 0111;
}

// The names of the sections of an ELF file, as readelf -S lists them.
std::set<std::string> sectionsOf(const std::string& file) {
    std::set<std::string> sections;
    const testenv::Result result = runFor({"readelf", "-S", "-W", file});
    // "  [27] .debug_info       PROGBITS  ..."
    for (size_t at = result.out.find("] "); at != std::string::npos; at = result.out.find("] ", at + 1)) {
        size_t start = at + 2;
        while (start < result.out.size() && result.out[start] == ' ') ++start;
        const size_t end = result.out.find(' ', start);
        if (end != std::string::npos) sections.insert(result.out.substr(start, end - start));
    }
    return sections;
}

// A program of this tree, stripped: no symbol table, no debugging information.
void expectStrippedProgram(const std::string& file, const std::string& what) {
    EXPECT_TRUE(executable(file)) << file << " in " << what << " is not executable";
    if (testenv::findOnPath("readelf").empty()) return;
    const std::set<std::string> sections = sectionsOf(file);
    EXPECT_TRUE(sections.count(".text") == 1) << file << " in " << what << " is no program";
    for (const std::string& section : sections)
        EXPECT_FALSE(section == ".symtab" || section.starts_with(".debug")) << file << " in " << what << " holds " << section;
}

void expectText(const std::string& file, const std::string& text, const std::string& what) {
    if (!testenv::isFile(file)) return;  // reported with the names
    const std::string source = testenv::readFile(sourceOf(text));
    const std::string bytes = testenv::readFile(file);
    EXPECT_TRUE(bytes == source) << text << " in " << what << " is not its source: "
                                 << testenv::firstDifference(source, bytes);
}

// What dir holds: the nine programs of this tree, stripped, and the texts, nothing else.
void expectTheSet(const std::string& dir, const std::string& what) {
    std::set<std::string> names, expected;
    for (const auto& [name, entry] : testenv::snapshot(dir, programs)) names.insert(name + (entry.directory ? "/" : ""));
    for (const auto* list : {&programs, &texts}) expected.insert(list->begin(), list->end());
    EXPECT_EQ(names, expected) << what;
    for (const std::string& program : programs)
        if (testenv::isFile(dir + "/" + program)) expectStrippedProgram(dir + "/" + program, what);
    for (const std::string& text : texts) expectText(dir + "/" + text, text, what);
    EXPECT_TRUE(executable(dir + "/velkor-run.sh")) << "velkor-run.sh in " << what << " is not executable";
}

// The GNU layout under prefix: bin/, share/doc/velkor/ (with Debian's copyright beside the
// licence), share/man/man1/ (a page for each program and one for each build's name).
void expectTheGnuLayout(const std::string& prefix, const std::string& what) {
    std::set<std::string> names, expected;
    for (const auto& [name, entry] : testenv::snapshot(prefix, programs))
        if (!entry.directory) names.insert(name);
    for (const std::string& program : programs) expected.insert("bin/" + program);
    for (const std::string& text : texts) expected.insert("share/doc/velkor/" + text);
    expected.insert("share/doc/velkor/copyright");
    for (const std::string& page : manPages) {
        expected.insert("share/man/man1/" + page + ".1");
        for (const char* build : {"w32", "os2", "dpmi"}) expected.insert("share/man/man1/" + page + "-" + build + ".1");
    }
    EXPECT_EQ(names, expected) << what;
    for (const std::string& program : programs)
        if (testenv::isFile(prefix + "/bin/" + program)) expectStrippedProgram(prefix + "/bin/" + program, what);
    for (const std::string& text : texts) expectText(prefix + "/share/doc/velkor/" + text, text, what);
    expectText(prefix + "/share/doc/velkor/copyright", "LICENSE", what);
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

TEST(LinuxArchive, InstallFollowsTheGnuDirectories) {
    testenv::TempDir prefix;
    testenv::Result installed;
    {
        const TreeLock lock;
        installed = runFor({VELKOR_CMAKE, "--install", buildTree(), "--prefix", prefix.path(), "--strip"});
    }
    ASSERT_EQ(installed.exitCode, 0) << installed.how() << "\n" << installed.out << installed.err;
    expectTheGnuLayout(prefix.path(), "cmake --install " + buildTree() + " --prefix " + prefix.path() + " --strip");

    // man -l shows each page, and a build's name leads to its program's page.
    if (testenv::findOnPath("man").empty()) GTEST_SKIP() << "man is not installed (Debian: man-db)";
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"velkor.1", "Print the title line"},
        {"velkor-check.1", "--unmatched"},
        {"velkor-list.1", "--cut-words"},
        {"velkor-os2.1", "Print the title line"},
    };
    for (const auto& [page, words] : shown) {
        const testenv::Result result = runFor({"man", "-l", prefix / ("share/man/man1/" + page)}, prefix / "share/man",
                                              {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}, {"LC_ALL", "C"}});
        EXPECT_EQ(result.exitCode, 0) << "man -l " << page << ": " << result.err;
        EXPECT_EQ(result.err, "") << "man -l " << page;
        EXPECT_NE(result.out.find(words), std::string::npos) << "man -l " << page << " shows\n" << result.out;
    }
}

// The fields of the DEB package as dpkg-deb reads them back, and its files, all under /usr.
TEST(LinuxArchive, DebPackageHasItsFieldsAndTheGnuLayoutUnderUsr) {
    const Package& package = thePackage();
    REQUIRE_PACKAGE(package);
    if (testenv::findOnPath("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    auto field = [&](const std::string& name) {
        const testenv::Result result = runFor({"dpkg-deb", "-f", package.deb, name});
        EXPECT_EQ(result.exitCode, 0) << "dpkg-deb -f " << name << ": " << result.err;
        return result.out;
    };
    EXPECT_EQ(field("Package"), "velkor\n");
    EXPECT_EQ(field("Version"), "0.3\n");
    EXPECT_EQ(field("Architecture"), "amd64\n");
    EXPECT_EQ(field("Section"), "misc\n");
    EXPECT_NE(field("Maintainer"), "\n");
    // The C library, with the least version the programs need as dpkg-shlibdeps reads it off them;
    // and nothing else, but in the sanitizer tree, whose programs load the sanitizers' libraries.
    const std::string depends = field("Depends");
    EXPECT_NE(depends.find("libc6 (>= 2."), std::string::npos) << depends;
    if (!VELKOR_SANITIZED) {
        EXPECT_TRUE(depends.starts_with("libc6 (>= 2.") && depends.find(',') == std::string::npos) << depends;
    }
    const std::string description = field("Description");
    EXPECT_TRUE(description.starts_with("area descriptions from an echolist for the Fastecho tosser\n Velkor reads"))
        << description;
    const testenv::Result info = runFor({"dpkg-deb", "-I", package.deb});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find(" Section: misc\n"), std::string::npos) << info.out;

    testenv::TempDir unpacked;
    const testenv::Result extracted = runFor({"dpkg-deb", "-x", package.deb, unpacked.path()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    std::set<std::string> top;
    for (const auto& [name, entry] : testenv::snapshot(unpacked.path(), programs))
        if (name.find('/') == std::string::npos) top.insert(name);
    EXPECT_EQ(top, std::set<std::string>{"usr"});
    expectTheGnuLayout(unpacked / "usr", package.deb);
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

// The demo setup (scripts/demo: velkor-mkdemo's fastecho.cfg, demo/echo50.lst) in the fido tree
// where the shipped sample looks for it, the archive unpacked into it as emulator.txt says, and
// velkor-check-dpmi and the how-to's script velkor-run.sh, copied out of the archive with its
// FIDO line set, run from elsewhere with the sample as shipped: a run that goes through, one
// that stops (exit code 255, velkor-check's report in check.txt), one with a run-time error.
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

    // The script copied out as a sysop copies it, with the how-to's fido tree set to this one.
    testenv::TempDir elsewhere;
    std::string script = testenv::readFile(fido / "velkor/velkor-run.sh");
    ASSERT_EQ(testenv::replaceAll(script, "FIDO=/home/fido/dos\n", "FIDO=" + fido.path() + "\n"), 1u)
        << "velkor-run.sh sets no FIDO=/home/fido/dos";
    testenv::writeFile(elsewhere / "velkor-run.sh", script);
    ASSERT_EQ(::chmod((elsewhere / "velkor-run.sh").c_str(), 0755), 0);
    const std::pair<std::string, std::string> drives{"VELKOR_DRIVES", "C=" + fido.path()};

    const testenv::Result checked = runFor({fido / "velkor/velkor-check-dpmi"}, elsewhere.path(), {drives});
    EXPECT_EQ(checked.exitCode, 0) << "velkor-check-dpmi: " << checked.how() << "\n" << checked.out;

    const testenv::Result run = runFor({"./velkor-run.sh"}, elsewhere.path());
    const std::string context = "velkor-run.sh:\n" + script + "output:\n" + run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << context;
    EXPECT_NE(run.out.find("\r\n  parsing config: C:\\velkor\\Velkor.cfg\r\n"), std::string::npos) << context;
    const std::string thanks = "Velkor: the run went through.\n";
    EXPECT_TRUE(run.out.size() >= thanks.size() && run.out.ends_with(thanks)) << context;
    EXPECT_FALSE(testenv::isFile(fido / "velkor/check.txt")) << "a run that went through made check.txt; " << context;
    EXPECT_FALSE(testenv::readFile(fido / "fe/fastecho.cfg") == image) << "no description written; " << context;
    EXPECT_TRUE(testenv::readFile(fido / "fe/fastecho.bak") == image) << context;
    ASSERT_TRUE(testenv::isFile(fido / "fe/VELKOR.LOG")) << context;
    EXPECT_NE(testenv::readFile(fido / "fe/VELKOR.LOG").find("description(s) were added to 7 area(s)\r\n"),
              std::string::npos)
        << context;

    // The echolist gone: the run stops, and velkor-check's report on the setup is in check.txt.
    ASSERT_EQ(::rename((fido / "fe/echo.lst").c_str(), (fido / "fe/echo.old").c_str()), 0);
    const testenv::Result stopped = runFor({"./velkor-run.sh"}, elsewhere.path());
    const std::string stoppedContext = "without the echolist, output:\n" + stopped.out + stopped.err;
    EXPECT_EQ(stopped.exitCode, 255) << stoppedContext;
    EXPECT_TRUE(stopped.out.ends_with("What velkor-check says of the setup is in " + fido.path() +
                                      "/velkor/check.txt.\nVelkor stopped: see the lines above and the log file.\n"))
        << stoppedContext;
    ASSERT_TRUE(testenv::isFile(fido / "velkor/check.txt")) << stoppedContext;
    const std::string report = testenv::readFile(fido / "velkor/check.txt");
    EXPECT_TRUE(report.starts_with("VELKOR-CHECK CRITICAL - ")) << report;
    EXPECT_NE(report.find("\nvelkor-check [DPMI] ver 0.3"), std::string::npos) << report;
    EXPECT_NE(report.find("ECHO.LST"), std::string::npos) << report;
    ASSERT_EQ(::rename((fido / "fe/echo.old").c_str(), (fido / "fe/echo.lst").c_str()), 0);
    ASSERT_EQ(::unlink((fido / "velkor/check.txt").c_str()), 0);

    // A run-time error (no memory for the run): its file is in the root of the fido tree, where
    // the how-to and the script say.
    const testenv::Result failed = runFor({"./velkor-run.sh"}, elsewhere.path(), {{"VELKOR_HOST_MEMORY", "4096"}});
    const std::string failedContext = "with VELKOR_HOST_MEMORY=4096, output:\n" + failed.out + failed.err;
    EXPECT_EQ(failed.exitCode, 203) << failedContext;
    EXPECT_TRUE(failed.out.ends_with("Velkor ended with run-time error 203: look at " + fido.path() +
                                     "/_error!_.dp$\n"))
        << failedContext;
    EXPECT_TRUE(testenv::isFile(fido / "_error!_.dp$")) << failedContext;
    EXPECT_TRUE(testenv::isFile(fido / "velkor/check.txt")) << failedContext;
}

}  // namespace
