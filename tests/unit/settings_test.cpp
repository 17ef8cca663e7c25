// SettingsReader: comments, the keyword/value split, INCLUDE depth first, cycles, the line
// numbers of records, the queries. Runs on the w32 services over the host kernel32 stand-in.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/memory.h"
#include "settings/settingsreader.h"
#include "support/testenv.h"
#include "text/text.h"

namespace {

// Copies by length and not up to a NUL, and the copy stays valid after the reader that owns the
// text is destroyed, which readChain needs.
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }
ShortText text(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }


// The reader's records as "kind line n: text", in the order found.
std::vector<std::string> records(const SettingsReader& reader) {
    // The kind comes first: 1 for an unknown keyword, 2 for an INCLUDE whose file could not be
    // read, 3 for an INCLUDE of a path already tried. The text differs by kind: the keyword in
    // capitals, the name as the line gave it, or the resolved path.
    std::vector<std::string> out;
    for (int i = 0; i < reader.errorCount(); ++i) {
        const SettingsError& e = reader.errors().at(i);
        out.push_back(std::to_string(e.kind) + " line " + std::to_string(e.lineNumber) + ": " +
                      str(heapTextValue(e.text)));
    }
    return out;
}

// One record the reader must report, compared after formatting in the same shape as records()
// builds, so kind, line and text all have to agree.
struct ExpectedError {
    int kind;
    // Counted from 1 in the file that holds the line, not across the including files.
    int line;
    std::string text;  // "{dir}" stands for the case's directory in program form
};

// The reader of every case knows these keywords, numbered 1 to 3.
const char* const caseKeywords[] = {"FastechoCfg", "LogFile", "Echolist"};

// A set of files, the name to start reading from, and all that the reader must hold afterwards.
// ValuesAndRecords runs once for each.
struct ReaderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // host names under the case directory
    std::string top;                                         // name handed to readFile
    // False only where the top-level file itself cannot be read; an INCLUDE that fails leaves it
    // true and shows up in errors instead.
    bool result;
    // Entry k - 1 belongs to keyword k. An empty list means the keyword never occurred, while a
    // list holding "" means it occurred without a value.
    std::vector<std::vector<std::string>> values;  // per keyword, in reading order
    std::vector<ExpectedError> errors;
};

// Must stand before readerCases: both are initialised at run time in the order of their
// definition, and the table builds its names from this string.
const std::string caseDir = "{dir}";

const ReaderCase readerCases[] = {
    {"keywords match in any case",
     {{"a.cfg", "logfile one\r\nLOGFILE two\r\nLogFile three\r\nlOgFiLe four\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"one", "two", "three", "four"}, {}}, {}},
    {"a keyword alone has an empty value",
     {{"a.cfg", "LogFile\r\nEcholist   ; only a remark\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {""}, {""}}, {}},
    {"a remark after a path leaves the path without the blank",
     {{"a.cfg", "FastechoCfg C:\\FE\\fastecho.cfg ; where the tosser lives\r\n"}},
     caseDir + "\\a.cfg", true, {{"C:\\FE\\fastecho.cfg"}, {}, {}}, {}},
    {"a double slash cuts the line, also after a semicolon cut",
     {{"a.cfg", "Echolist //server/share/echo.lst\r\nLogFile a//b\r\nLogFile x;y//z\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"a", "x"}, {""}}, {}},
    {"tabs separate like spaces and inner blanks stay",
     {{"a.cfg", "LogFile\tC:\\log.txt\r\n \t Echolist \t  some  list\tname \t \r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"C:\\log.txt"}, {"some  list\tname"}}, {}},
    {"blank and comment lines are counted",
     {{"a.cfg", "\r\n   \t\r\n; remark\r\n// another\r\n  bogus value\r\nLogFile x\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"x"}, {}}, {{1, 5, "BOGUS"}}},
    {"a line past 255 characters is cut and the next line read",
     {{"a.cfg", "LogFile " + std::string(292, 'x') + "TAIL\r\nEcholist e\r\nnext y\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {std::string(247, 'x')}, {"e"}}, {{1, 3, "NEXT"}}},
    {"Ctrl-Z in the middle ends the file",
     {{"a.cfg", "LogFile a\r\nEcho\x1Alist b\r\nFastechoCfg c\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"a"}, {}}, {{1, 2, "ECHO"}}},
    {"CR alone ends a line, LF alone is a character, no final line end",
     {{"a.cfg", "LogFile a\rEcholist b\nc\r\n\r\nFastechoCfg last"}},
     caseDir + "\\a.cfg", true, {{"last"}, {"a"}, {"b\nc"}}, {}},
    {"the top-level file missing records nothing", {}, caseDir + "\\missing.cfg", false, {{}, {}, {}}, {}},
    {"the top-level name is a directory", {{"sub\\x.cfg", ""}}, caseDir + "\\sub", false, {{}, {}, {}}, {}},
    {"an included file is read at the INCLUDE line, depth first",
     {{"a.cfg", "LogFile first\r\nINCLUDE {dir}\\b.cfg\r\nLogFile third\r\n"},
      {"b.cfg", "LogFile second\r\ninclude {dir}\\c.cfg ; remark\r\n"},
      {"c.cfg", "Echolist deep\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"first", "second", "third"}, {"deep"}}, {}},
    {"an unknown keyword in an included file has that file's line number",
     {{"a.cfg", "LogFile a\r\n\r\n\r\nInclude {dir}\\b.cfg\r\nstray 1\r\n"}, {"b.cfg", "\r\nbad\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"a"}, {}}, {{1, 2, "BAD"}, {1, 5, "STRAY"}}},
    {"A includes B and B includes A",
     {{"a.cfg", "LogFile a\r\nINCLUDE {dir}\\b.cfg\r\n"}, {"b.cfg", "LogFile b\r\n\r\nINCLUDE {dir}\\A.CFG\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"a", "b"}, {}}, {{3, 3, "{dir}\\A.CFG"}}},
    {"A includes B twice and B is read once",
     {{"a.cfg", "INCLUDE {dir}\\b.cfg\r\nLogFile a\r\nINCLUDE {dir}\\b.cfg\r\n"}, {"b.cfg", "LogFile b\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"b", "a"}, {}}, {{3, 3, "{dir}\\b.cfg"}}},
    {"an include of a missing file, then of the same file again",
     {{"a.cfg", "LogFile a\r\n\r\nINCLUDE {dir}\\gone.cfg\r\nLogFile b\r\nINCLUDE {dir}\\gone.cfg\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"a", "b"}, {}},
     {{2, 3, "{dir}\\gone.cfg"}, {3, 5, "{dir}\\gone.cfg"}}},
    {"an include with no value names the current directory",
     {{"a.cfg", "LogFile a\r\nINCLUDE\r\nINCLUDE ; remark\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"a"}, {}}, {{2, 2, ""}, {3, 3, "{cwd}"}}},
    {"an include of the top-level file",
     {{"a.cfg", "INCLUDE {dir}\\b.cfg\r\n"}, {"b.cfg", "INCLUDE {dir}\\a.cfg\r\nLogFile b\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"b"}, {}}, {{3, 1, "{dir}\\a.cfg"}}},
    {"an include of a device without end gives no lines and no record",
     {{"a.cfg", "LogFile a\r\nINCLUDE Z:\\dev\\zero\r\nEcholist b\r\n"}},
     caseDir + "\\a.cfg", true, {{}, {"a"}, {"b"}}, {}},
    {"relative names resolve against the working directory, not the including file",
     {{"sub\\top.cfg", "INCLUDE inc.cfg\r\n"}, {"sub\\inc.cfg", "LogFile beside\r\n"}, {"inc.cfg", "LogFile cwd\r\n"}},
     "sub\\top.cfg", true, {{}, {"cwd"}, {}}, {}},
};

// Holds no state: each case makes its own directory and reader in the test body, so cases can run
// alone or in any order.
class SettingsReaderTableTest : public ::testing::TestWithParam<ReaderCase> {};

// Writes the files of the case, reads them from the top name, then compares values, records and
// heap use.
TEST_P(SettingsReaderTableTest, ValuesAndRecords) {
    const ReaderCase& c = GetParam();
    testenv::TempDir temp("vk-set-");
    const std::string dos = testenv::dosPath(temp.path());
    // The placeholder is replaced inside the file contents too, because the INCLUDE lines need the
    // directory's real path, known only at run time.
    for (const auto& [name, bytes] : c.files) testenv::writeFile(temp / name, testenv::replacedAll(bytes, "{dir}", dos));
    // Relative names and the empty INCLUDE resolve against this directory. Being declared after
    // temp, it is destroyed before it.
    testenv::WorkingDirectory cwd(temp.path());
    // Both placeholders give the same path, since the case directory is also the working
    // directory; the table uses two names to show which of them a row is about.
    auto expand = [&](const std::string& s) { return testenv::replacedAll(testenv::replacedAll(s, "{dir}", dos), "{cwd}", dos); };

    // Taken before the reader exists, so that the comparison after destroy covers all that the
    // reader allocated.
    const uint32_t before = mem::bytesInUse();
    SettingsReader* reader = SettingsReader::create();
    // Numbers are given out from 1 in the order of registration; the lists in the table depend on
    // that.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(reader->addKeyword(caseKeywords[k]), k + 1);
    EXPECT_EQ(reader->readFile(text(expand(c.top))), c.result);

    for (int k = 1; k <= 3; ++k) {
        const std::vector<std::string>& expected = c.values[k - 1];
        std::vector<std::string> got;
        for (int n = 1; n <= reader->valueCount(k); ++n) got.push_back(str(reader->value(k, n)));
        EXPECT_EQ(got, expected) << "values of " << caseKeywords[k - 1];
        // Needed beside the values: value() gives empty text both for a keyword without a value
        // and for an absent one, and only hasValue() and valueCount() tell them apart.
        EXPECT_EQ(reader->hasValue(k), !expected.empty()) << caseKeywords[k - 1];
        EXPECT_EQ(str(reader->value(k, reader->valueCount(k) + 1)), "") << "one past the last occurrence";
    }

    std::vector<std::string> expected;
    for (const ExpectedError& e : c.errors)
        expected.push_back(std::to_string(e.kind) + " line " + std::to_string(e.line) + ": " + expand(e.text));
    EXPECT_EQ(records(*reader), expected);

    // Takes the pointer by reference and sets it to null, which the next line checks.
    SettingsReader::destroy(reader);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(mem::bytesInUse(), before) << "destroy left blocks behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReaderTableTest, ::testing::ValuesIn(readerCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& param) {
                             // GoogleTest does not accept blanks or punctuation in a test name, so
                             // only letters and digits are kept: "A includes B twice and B is read
                             // once" becomes "AincludesBtwiceandBisreadonce". Names in the table
                             // must still differ after this, or registration fails.
                             std::string name;
                             for (const char* p = param.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST(SettingsReaderTest, FilesSeenHoldsEveryPathTriedInOrder) {
    testenv::TempDir temp("vk-set-");
    testenv::writeFile(temp / "a.cfg", "INCLUDE b.cfg\r\nINCLUDE missing.cfg\r\nINCLUDE B.CFG\r\n");
    testenv::writeFile(temp / "b.cfg", "");
    testenv::WorkingDirectory cwd(temp.path());
    SettingsReader* reader = SettingsReader::create();
    EXPECT_TRUE(reader->readFile("a.cfg"));
    std::vector<std::string> seen;
    for (int i = 0; i < reader->filesSeen().count(); ++i) seen.push_back(str(heapTextValue(reader->filesSeen().at(i))));
    const std::string dos = testenv::dosPath(temp.path());
    // Three paths for three INCLUDE lines and the top file: the missing file is listed although it
    // could not be read, and B.CFG adds nothing because it equals b.cfg when case is ignored.
    const std::vector<std::string> expected = {dos + "\\a.cfg", dos + "\\b.cfg", dos + "\\missing.cfg"};
    EXPECT_EQ(seen, expected);
    // A file not found is reported by the name in the line, a repeated one by its resolved path in
    // the case the line used.
    const std::vector<std::string> expectedRecords = {"2 line 2: missing.cfg", "3 line 3: " + dos + "\\B.CFG"};
    EXPECT_EQ(records(*reader), expectedRecords);
    SettingsReader::destroy(reader);
}

TEST(SettingsReaderTest, ValuesAndRecordsKnowTheFileAndLineTheyCameFrom) {
    // The including file reads on after its INCLUDE: its later lines are placed in it again.
    testenv::TempDir temp("vk-set-");
    testenv::writeFile(temp / "a.cfg", "LogFile first\r\nINCLUDE b.cfg\r\n\r\nLogFile again\r\nINCLUDE gone.cfg\r\n");
    testenv::writeFile(temp / "b.cfg", "; b\r\nEcholist e\r\nBogus  some value\r\nINCLUDE a.cfg\r\n");
    testenv::WorkingDirectory cwd(temp.path());
    SettingsReader* reader = SettingsReader::create();
    reader->addKeyword("LogFile");
    reader->addKeyword("Echolist");
    reader->readFile("a.cfg");
    auto place = [&](int32_t keyword, int32_t occurrence) {
        // Values that no expected place has, so an output left unset cannot pass for a right
        // answer.
        int32_t file = -7, line = -7;
        if (!reader->valuePlace(keyword, occurrence, file, line)) return std::string("none");
        // The file comes back as an index into filesSeen(), not as a path.
        return str(heapTextValue(reader->filesSeen().at(file))) + ":" + std::to_string(line);
    };
    const std::string dos = testenv::dosPath(temp.path());
    EXPECT_EQ(place(1, 1), dos + "\\a.cfg:1");
    EXPECT_EQ(place(1, 2), dos + "\\a.cfg:4");
    EXPECT_EQ(place(2, 1), dos + "\\b.cfg:2");
    EXPECT_EQ(place(2, 2), "none");
    // Only two keywords were added, so number 3 is unknown and has no place.
    EXPECT_EQ(place(3, 1), "none");
    std::vector<std::string> got;
    for (int i = 0; i < reader->errorCount(); ++i) {
        const SettingsError& e = reader->errors().at(i);
        // The value is what follows the keyword, without the blanks between them. For a repeated
        // INCLUDE it keeps the name as written, "a.cfg", where the record's text holds the full
        // path.
        got.push_back(str(heapTextValue(reader->filesSeen().at(e.fileIndex))) + ":" + std::to_string(e.lineNumber) +
                      " " + std::to_string(e.kind) + " [" + str(heapTextValue(e.value)) + "]");
    }
    const std::vector<std::string> expected = {
        dos + "\\b.cfg:3 1 [some value]",
        dos + "\\b.cfg:4 3 [a.cfg]",
        dos + "\\a.cfg:5 2 [gone.cfg]",
    };
    EXPECT_EQ(got, expected);
    SettingsReader::destroy(reader);
}

TEST(SettingsReaderTest, QueriesOutsideTheRangesGiveNothing) {
    testenv::TempDir temp("vk-set-");
    testenv::writeFile(temp / "a.cfg", "LogFile a\r\nEcholist e\r\n");
    SettingsReader* reader = SettingsReader::create();
    reader->addKeyword("LogFile");
    reader->addKeyword("Echolist");
    ASSERT_TRUE(reader->readFile(text(testenv::dosPath(temp / "a.cfg"))));
    // With two keywords, 0 and 3 lie just outside the range, and the others are the extremes of
    // int32_t. The smallest is written as a subtraction because 2147483648 does not fit an int,
    // and the list needs a single type.
    for (int32_t k : {0, -1, 3, 2147483647, -2147483647 - 1}) {
        EXPECT_EQ(reader->valueCount(k), 0) << "keyword " << k;
        EXPECT_FALSE(reader->hasValue(k)) << "keyword " << k;
        EXPECT_EQ(str(reader->value(k, 1)), "") << "keyword " << k;
    }
    // Occurrences count from 1 and the keyword has one value, so 0 and 2 are its nearest misses.
    for (int32_t n : {0, -1, 2}) EXPECT_EQ(str(reader->value(1, n)), "") << "occurrence " << n;
    EXPECT_EQ(str(reader->value(1, 1)), "a");
    EXPECT_EQ(str(reader->value(2, 1)), "e");
    SettingsReader::destroy(reader);
}

TEST(SettingsReaderTest, DuplicateKeywordsAndTheIncludeWordAsKeyword) {
    testenv::TempDir temp("vk-set-");
    testenv::writeFile(temp / "a.cfg", "LogFile a\r\nINCLUDE " + testenv::dosPath(temp / "b.cfg") + "\r\n");
    testenv::writeFile(temp / "b.cfg", "logfile b\r\n");
    SettingsReader* reader = SettingsReader::create();
    EXPECT_EQ(reader->addKeyword("LogFile"), 1);
    EXPECT_EQ(reader->addKeyword("LOGFILE"), 2);
    // Registering the word succeeds and uses up a number, yet b.cfg is still included: its value
    // is the second one counted for keyword 1 below.
    EXPECT_EQ(reader->addKeyword("Include"), 3);
    ASSERT_TRUE(reader->readFile(text(testenv::dosPath(temp / "a.cfg"))));
    EXPECT_EQ(reader->valueCount(1), 2);
    EXPECT_EQ(reader->valueCount(2), 0) << "only the first of two equal names receives values";
    EXPECT_EQ(reader->valueCount(3), 0) << "the include word stays a directive";
    EXPECT_EQ(records(*reader), std::vector<std::string>{});
    SettingsReader::destroy(reader);
}

TEST(TextListTest, IndexOfIgnoreCaseFindsTheFirstMatch) {
    TextList list(1, 1);
    for (const char* s : {"Z:\\a\\One.cfg", "z:\\A\\ONE.CFG", "\x8F\xA0", ""}) list.appendText(s);
    EXPECT_EQ(list.indexOfIgnoreCase("Z:\\A\\one.CFG"), 0);
    EXPECT_EQ(list.indexOfIgnoreCase("\x8F\x80"), 2) << "code page 866 letters fold as well";
    EXPECT_EQ(list.indexOfIgnoreCase(""), 3);
    // The whole text has to match; a beginning that is one letter short does not.
    EXPECT_EQ(list.indexOfIgnoreCase("Z:\\a\\One.cf"), -1);
    EXPECT_TRUE(list.at(3).isNull()) << "the empty text is stored as null";
}

// A chain of files f0.cfg, f1.cfg, ..., each giving a LogFile value and naming the next.
void writeChain(const testenv::TempDir& dir, int length) {
    for (int i = 0; i < length; ++i) {
        std::string body = "LogFile " + std::to_string(i) + "\r\n";
        const std::string next = "f" + std::to_string(i + 1) + ".cfg";
        // The last file names no successor, so a chain read to its end leaves no record.
        if (i + 1 < length) body += "INCLUDE " + testenv::dosPath(dir / next) + "\r\n";
        testenv::writeFile(dir / ("f" + std::to_string(i) + ".cfg"), body);
    }
}

// Owns copies of everything, so it can be checked after the reader is gone and passed out of
// another thread.
struct ChainResult {
    bool read = false;
    int32_t values = 0;
    std::string last;
    std::vector<std::string> errors;
};

ChainResult readChain(const std::string& firstFile) {
    ChainResult r;
    SettingsReader* reader = SettingsReader::create();
    reader->addKeyword("LogFile");
    r.read = reader->readFile(text(firstFile));
    r.values = reader->valueCount(1);
    // In each file the LogFile line stands before the INCLUDE, so the last value is the number of
    // the deepest file read. With no values this asks for occurrence 0, which gives empty text.
    r.last = str(reader->value(1, r.values));
    r.errors = records(*reader);
    SettingsReader::destroy(reader);
    return r;
}

TEST(SettingsReaderTest, ALongChainEndsOnASmallStack) {
    // On the 2 MiB stack set below, 4000 nested levels leave about 524 bytes each, too little for
    // two texts of 255 characters and a call frame.
    constexpr int length = 4000;
    testenv::TempDir temp("vk-set-");
    writeChain(temp, length);
    // Carries the input in and the result out, since a thread function gets a single pointer. It
    // lives on this test's stack, which is sound because the thread is joined before the test goes
    // on.
    struct Job {
        std::string firstFile;
        ChainResult result;
    } job{testenv::dosPath(temp / "f0.cfg"), {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Far below what a chain this long needs when each level keeps its texts on the stack.
    pthread_attr_setstacksize(&attributes, 2 * 1024 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* p) -> void* {
                      Job& j = *static_cast<Job*>(p);
                      j.result = readChain(j.firstFile);
                      return nullptr;
                  },
                  &job),
              0);
    // Must come before any look at job.result, which the thread writes until it ends.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(job.result.read);
    EXPECT_EQ(job.result.values, length);
    EXPECT_EQ(job.result.last, std::to_string(length - 1));
    EXPECT_EQ(job.result.errors, std::vector<std::string>{});
}

TEST(SettingsReaderTest, RunningOutOfFileHandlesIsAnIncludeNotFound) {
    constexpr int length = 200;
    testenv::TempDir temp("vk-set-");
    writeChain(temp, length);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // without privileges.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const ChainResult first = readChain(testenv::dosPath(temp / "f0.cfg"));
    // Every level was closed again: a second reader gets exactly as far.
    const ChainResult second = readChain(testenv::dosPath(temp / "f0.cfg"));
    // Restored before the checks, because a failing ASSERT leaves the test at once and would pass
    // the low limit on to later tests.
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_TRUE(first.read);
    // The exact depth depends on how many descriptors the process already holds, so only bounds
    // are checked: well past the start, but short of the 200 files.
    ASSERT_GT(first.values, 10);
    ASSERT_LT(first.values, length);
    const std::string failed = testenv::dosPath(temp / ("f" + std::to_string(first.values) + ".cfg"));
    // Exactly one record, since the files further up have no lines after their INCLUDE.
    EXPECT_EQ(first.errors, std::vector<std::string>{"2 line 2: " + failed});
    EXPECT_EQ(second.values, first.values);
    EXPECT_EQ(second.errors, first.errors);
}

}  // namespace
