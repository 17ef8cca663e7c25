// Full paths: one table of names with what each build's fullPath makes of them, over its own
// platform part and stand-in, beside the host stand-ins' own form of the same name (what
// GetFullPathNameA gives under Wine). All of them come from platform/pathexpansion.h.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/files.h"
#include "platform/host/hostfs.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "support/testenv.h"

namespace {

using platform::Build;

std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }
ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

std::string upcased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// "<here>" stands for the working directory, "<up>" for its parent, "<long>" for a 300-letter
// name; "!" in the host column for a name the stand-ins refuse.
std::string filled(std::string text, const std::string& here, const std::string& longName) {
    const std::string up = here.substr(0, here.rfind('\\'));
    for (const auto& [token, value] : {std::pair<std::string, std::string>{"<here>", here}, {"<up>", up},
                                       {"<long>", longName}})
        testenv::replaceAll(text, token, value);
    return text;
}

struct Row {
    const char* path;
    const char* host;  // the stand-ins' form: trailing dots dropped, the case kept
    const char* w32;
    const char* os2;
    const char* dpmi;  // "<here>" upper-cased there
};

// C: is mapped to a directory of its own, D: is not mapped. A name that cannot be expanded
// comes back as written.
const Row rows[] = {
    {"fe\\x.cfg", "<here>\\fe\\x.cfg", "<here>\\fe\\x.cfg", "<here>\\fe\\x.cfg", "<here>\\FE\\X.CFG"},
    {"fe/x.cfg", "<here>\\fe\\x.cfg", "<here>\\fe\\x.cfg", "<here>\\fe\\x.cfg", "<here>\\FE\\X.CFG"},
    // A trailing dot of a name: the platforms drop it, the program's form gives one back.
    {"b.", "<here>\\b", "<here>\\b.", "<here>\\b.", "<here>\\B."},
    {"a\\..\\b.", "<here>\\b", "<here>\\b.", "<here>\\b.", "<here>\\B."},
    {"b..", "<here>\\b", "<here>\\b.", "<here>\\b.", "<here>\\B."},
    {"name. . ", "<here>\\name", "<here>\\name", "<here>\\name", "<here>\\NAME"},
    {"fe.\\x", "<here>\\fe.\\x", "<here>\\fe.\\x", "<here>\\fe.\\x", "<here>\\FE.\\X"},
    // "." and ".." are steps, not names.
    {".", "<here>", "<here>", "<here>", "<here>"},
    {"..", "<up>", "<up>", "<up>", "<up>"},
    {"..\\", "<up>\\", "<up>\\", "<up>\\", "<up>\\"},
    {"fe\\.", "<here>\\fe", "<here>\\fe", "<here>\\fe", "<here>\\FE"},
    {"fe\\..", "<here>", "<here>", "<here>", "<here>"},
    {"sub\\", "<here>\\sub\\", "<here>\\sub\\", "<here>\\sub\\", "<here>\\SUB\\"},
    {"sub\\.\\x\\\\y", "<here>\\sub\\x\\y", "<here>\\sub\\x\\y", "<here>\\sub\\x\\y", "<here>\\SUB\\X\\Y"},
    {"a/b\\c", "<here>\\a\\b\\c", "<here>\\a\\b\\c", "<here>\\a\\b\\c", "<here>\\A\\B\\C"},
    // The current drive.
    {"Z:", "<here>", "<here>", "<here>", "<here>"},
    {"z:x", "<here>\\x", "<here>\\x", "<here>\\x", "<here>\\X"},
    {"\\febusy.0", "Z:\\febusy.0", "Z:\\febusy.0", "Z:\\febusy.0", "Z:\\FEBUSY.0"},
    {"\\", "Z:\\", "Z:\\", "Z:\\", "Z:\\"},
    {"\\..\\..", "Z:\\", "Z:\\", "Z:\\", "Z:\\"},
    {"Z:\\..\\..", "Z:\\", "Z:\\", "Z:\\", "Z:\\"},
    {"z:\\x", "z:\\x", "z:\\x", "z:\\x", "Z:\\X"},
    {"z:\\a\\..\\..\\b", "z:\\b", "z:\\b", "z:\\b", "Z:\\B"},
    {"<here>\\Fe\\X.Cfg", "<here>\\Fe\\X.Cfg", "<here>\\Fe\\X.Cfg", "<here>\\Fe\\X.Cfg", "<here>\\FE\\X.CFG"},
    {"\\\xA0\xE1.cfg", "Z:\\\xA0\xE1.cfg", "Z:\\\xA0\xE1.cfg", "Z:\\\xA0\xE1.cfg", "Z:\\\xA0\xE1.CFG"},
    // Other drives: absolute names are not asked about; a mapped drive stands at its root.
    {"c:\\FE\\..\\Fe", "c:\\Fe", "c:\\Fe", "c:\\Fe", "C:\\FE"},
    {"C:\\fe\\..\\fe2\\x", "C:\\fe2\\x", "C:\\fe2\\x", "C:\\fe2\\x", "C:\\FE2\\X"},
    {"c:fe\\x", "c:\\fe\\x", "c:\\fe\\x", "c:\\fe\\x", "C:\\FE\\X"},
    // An unmapped drive has no current directory for velkor-os2 and velkor-dpmi; Wine puts it
    // at its root.
    {"D:x", "D:\\x", "D:\\x", "D:x", "D:x"},
    // A network name keeps its server and share.
    {"\\\\server\\share\\..\\x", "\\\\server\\share\\x", "\\\\server\\share\\x", "\\\\server\\share\\x",
     "\\\\SERVER\\SHARE\\X"},
    {"\\\\server\\share\\..\\..\\x", "\\\\server\\share\\x", "\\\\server\\share\\x", "\\\\server\\share\\x",
     "\\\\SERVER\\SHARE\\X"},
    // Longer than a text holds: the program's form is cut at 255.
    {"<long>", "<here>\\<long>", "<here>\\<long>", "<here>\\<long>", "<here>\\<long>"},
    // The current directory, without a trailing backslash.
    {"", "!", "<here>", "<here>", "<here>"},
};

class FullPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::makeDirectories(cDrive_.path());
        setenv("VELKOR_DRIVES", ("C=" + cDrive_.path()).c_str(), 1);
    }

    testenv::TempDir dir_;
    testenv::TempDir cDrive_{"vk-c-"};
    testenv::WorkingDirectory inDir_{dir_.path()};
};

TEST_F(FullPathTest, OneTableForEveryBuild) {
    const Build build = platform::thisBuild().build;
    const std::string here = testenv::dosPath(dir_.path());
    const std::string longName(300, 'n');
    for (const Row& r : rows) {
        const std::string path = filled(r.path, here, longName);
        const char* column = build == Build::w32 ? r.w32 : build == Build::os2 ? r.os2 : r.dpmi;
        const std::string expected =
            filled(column, build == Build::dpmi ? upcased(here) : here, build == Build::dpmi ? upcased(longName) : longName);
        EXPECT_EQ(str(fullPath(st(path))), expected.substr(0, ShortText::maxLength))
            << platform::thisBuild().programName << ": fullPath(\"" << r.path << "\")";
        std::string stand;
        const hostfs::Outcome o = hostfs::fullPath(path.c_str(), stand);
        if (std::string(r.host) == "!") {
            EXPECT_NE(o, hostfs::Outcome::ok) << "the stand-ins' fullPath(\"" << r.path << "\")";
        } else {
            EXPECT_EQ(o, hostfs::Outcome::ok) << r.path;
            EXPECT_EQ(stand, filled(r.host, here, longName)) << "the stand-ins' fullPath(\"" << r.path << "\")";
        }
    }
}

TEST_F(FullPathTest, AtTheRootTheCurrentDirectoryKeepsItsBackslash) {
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(str(fullPath(ShortText())), "Z:\\");
    EXPECT_EQ(str(fullPath("Z:")), "Z:\\");
    std::string stand;
    ASSERT_EQ(hostfs::currentDirectory(stand), hostfs::Outcome::ok);
    EXPECT_EQ(stand, "Z:\\");
}

TEST_F(FullPathTest, AResultThatDoesNotFitIsNone) {
    const std::string full = testenv::dosPath(dir_.path()) + "\\abc";
    char out[1024];
    EXPECT_FALSE(platform::fullPath("abc", out, full.size())) << "no room for the terminating zero";
    ASSERT_TRUE(platform::fullPath("abc", out, full.size() + 1));
    EXPECT_EQ(upcased(out), upcased(full));
    EXPECT_FALSE(platform::fullPath("", out, sizeof out));
}

}  // namespace
