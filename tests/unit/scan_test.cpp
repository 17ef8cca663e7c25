// The echolist scan: line parsing, matching against the area list, ForceDesc, the plan and its
// fields, line numbers in warnings, and the name index. Runs over the host kernel32 stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "platform/platform.h"
#include "platform/host/hostfs.h"
#include "update/areaindex.h"
#include "run/holdings.h"
#include "update/scan.h"
#include "runtime/memory.h"
#include "fecfg/fecfg.h"
#include "support/areas.h"
#include "support/testenv.h"
#include "text/text.h"

namespace {

std::string str(const RecordText& t) { return std::string(t.chars(), t.length()); }

using Areas = std::vector<fecfg::Area>;

fecfg::Area area(const std::string& name, const std::string& description = "") {
    return fecfg::Area{name, 0, "", description};
}

// Positions in this list are the area indexes that the cases below expect.
const Areas fixtureAreas = {
    area("FIDO.SYSOP"),            // 0
    area("fido.sysop"),            // 1: never matched, tags are upper-cased
    area(""),                      // 2: only the empty tag matches
    area("HAS.DESC", "Old text"),  // 3
    area("TWICE"),                 // 4: the first of two areas of one name
    area("TWICE"),                 // 5
    area("\x80\x81"),              // 6: Cyrillic capitals of code page 866
};

class ScanTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (log != nullptr) Logger::close(log);
        mem::destroy(plan);
        if (config != nullptr) FastechoConfig::release(config);
    }
    std::string dos(const std::string& relative) const { return testenv::dosPath(dir / relative); }

    // The configuration as prepareFastechoConfig leaves it, and a console-only log.
    void loadConfig(const Areas& areas = fixtureAreas) {
        if (config != nullptr) FastechoConfig::release(config);
        mem::destroy(plan);
        fecfg::Config c;
        c.areas = areas;
        c.busyFlagDirectory = testenv::dosPath(dir.path());
        testenv::writeFile(dir / "fastecho.cfg", c.build());
        config = FastechoConfig::open(ShortText(dos("fastecho.cfg").c_str()));
        ASSERT_EQ(config->state(), FastechoConfig::ready);
        config->loadAreas();
        if (log == nullptr) log = Logger::open(ShortText(), ShortText(), 0);
    }
    void writeEcholist(const std::string& bytes) {
        testenv::writeFile(dir / "echo.lst", bytes);
        echolist = dos("echo.lst");
    }
    // The scan of the echolist; what it printed.
    std::string scan(bool forceDesc = false, bool upcaseFirst = false) {
        mem::destroy(plan);
        testing::internal::CaptureStdout();
        plan = scanEcholist(ShortText(echolist.c_str()), forceDesc, upcaseFirst, config->areas(), *log);
        return testing::internal::GetCapturedStdout();
    }
    std::vector<int32_t> queued() const {
        std::vector<int32_t> out;
        if (plan != nullptr) plan->forEach([&](const PlannedWrite& w) { out.push_back(w.areaIndex); });
        return out;
    }
    // Each write of the plan: its area and the text of its field, which must end in zeros.
    std::vector<std::pair<int32_t, std::string>> planned() const {
        std::vector<std::pair<int32_t, std::string>> out;
        if (plan != nullptr)
            plan->forEach([&](const PlannedWrite& w) {
                const std::string field(w.field, DescriptionFieldSize);
                const size_t zero = field.find('\0');
                EXPECT_TRUE(zero != std::string::npos && field.find_first_not_of('\0', zero) == std::string::npos)
                    << "area " << w.areaIndex << ": no zeros behind the text";
                EXPECT_EQ(w.textLength(), zero);
                out.emplace_back(w.areaIndex, field.substr(0, zero));
            });
        return out;
    }
    std::string description(int32_t area) const { return str(config->areas().at(area).description); }

    testenv::TempDir dir;
    std::string echolist;
    FastechoConfig* config = nullptr;
    Logger* log = nullptr;
    UpdatePlan* plan = nullptr;
};

using Planned = std::vector<std::pair<int32_t, std::string>>;

std::string warningFor(const std::string& echolist, int line) {
    return "Warning: [file " + echolist + ", line " + std::to_string(line) + "] - unknown shit\r\n";
}

struct LineCase {
    std::string line;
    bool forceDesc;
    bool warns;
    Planned planned;
};

TEST_F(ScanTest, LinesParseAndMatchTheFirstEqualName) {
    const LineCase cases[] = {
        {"HOLD,FIDO.SYSOP,Sysops of the net", false, false, {{0, "Sysops of the net"}}},
        {"hold,FIDO.SYSOP,Sysops", false, false, {{0, "Sysops"}}},
        {"Down,FIDO.SYSOP,Sysops", false, false, {{0, "Sysops"}}},
        {",fido.sysop,Sysops", false, false, {{0, "Sysops"}}},
        {"FIDO.SYSOP,Sysops", false, true, {{0, "Sysops"}}},
        {"HOLDFIDO.SYSOP,Sysops", false, true, {{0, "Sysops"}}},
        {"HOLD", false, true, {{2, ""}}},
        {"HOL", false, true, {}},
        {",,FIDO.SYSOP,,Sysops", false, false, {{0, "Sysops"}}},
        {",FIDO.SYSOP, Sysops", false, false, {{0, " Sysops"}}},
        {",FIDO.SYSOP,Sysops, moderators and guests", false, false, {{0, "Sysops"}}},
        {" \t ,FIDO.SYSOP,Trimmed at both ends \t", false, false, {{0, "Trimmed at both ends"}}},
        {"   ; note", false, false, {}},
        {";,FIDO.SYSOP,Comment", false, false, {}},
        {"x;y", false, true, {}},
        {"", false, false, {}},
        {" \t ", false, false, {}},
        {",UNKNOWN,Nobody", false, false, {}},
        {",\xA0\xA1,Cyrillic tag", false, false, {{6, "Cyrillic tag"}}},
        {",TWICE,First area of the name", false, false, {{4, "First area of the name"}}},
        {",HAS.DESC,New", false, false, {}},
        {",HAS.DESC,New", true, false, {{3, "New"}}},
        {",HAS.DESC", false, false, {}},
        {",HAS.DESC", true, false, {{3, ""}}},
        {",FIDO.SYSOP", false, false, {{0, ""}}},
        {"DOWN ,FIDO.SYSOP,x", false, true, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE("line '" + c.line + "'" + (c.forceDesc ? " with ForceDesc" : ""));
        loadConfig();
        writeEcholist("\r\n\r\n\r\n\r\n\r\n\r\n" + c.line);  // line 7, the last
        EXPECT_EQ(scan(c.forceDesc), c.warns ? warningFor(echolist, 7) : "");
        EXPECT_EQ(planned(), c.planned);
    }
}

TEST_F(ScanTest, EcholistLinesAreCountedAndQueuedInOrder) {
    const std::string list =
        "; header comment\r\n"
        "\r\n"
        "   ; indented comment\r\n"
        ",FIDO.SYSOP,First\r\n"
        "BAD.LINE,x\r\n"  // line 5
        ",TWICE,One\n"
        ",TWICE,Two\r"
        ",UNKNOWN,y";
    struct {
        bool forceDesc;
        Planned planned;
    } const cases[] = {
        {false, {{0, "First"}, {4, "One"}}},
        // Each write of an area puts the text its field ends with.
        {true, {{0, "First"}, {4, "Two"}, {4, "Two"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forceDesc ? "with ForceDesc" : "without ForceDesc");
        loadConfig();
        writeEcholist(list);
        EXPECT_EQ(scan(c.forceDesc), warningFor(dos("echo.lst"), 5));
        EXPECT_EQ(planned(), c.planned);
        // The plan holds the new texts; the loaded list stays as the file gave it.
        for (const int32_t area : {0, 4, 5}) EXPECT_EQ(description(area), "") << "area " << area;
        EXPECT_EQ(description(3), "Old text");
    }
}

// The fields hold the bytes the writer puts into the file: at most 51 characters, cut at a NUL,
// the first one upper-cased with UpcaseFirstDescChar. Whether an area holds a description, so
// that a later line without ForceDesc passes it by, goes by the line's text: an empty one does
// not hold it, one that begins with a NUL does.
TEST_F(ScanTest, PlanHoldsTheFieldsAsWritten) {
    const std::string sixty = "sixty characters of text which is more than the field holds!";
    ASSERT_EQ(sixty.size(), 60u);
    const std::string list = ",FIDO.SYSOP," + sixty + "\r\n" +
                             ",HAS.DESC,\xA0\xE0 small\r\n"
                             ",TWICE\r\n"
                             ",TWICE,second line\r\n" +
                             ",\xA0\xA1," + '\0' + "hidden\r\n" +
                             ",\xA0\xA1,passed by\r\n";
    struct {
        bool forceDesc;
        bool upcaseFirst;
        Planned planned;
    } const cases[] = {
        {false, false, {{0, sixty.substr(0, 51)}, {4, "second line"}, {4, "second line"}, {6, ""}}},
        {false, true, {{0, "S" + sixty.substr(1, 50)}, {4, "Second line"}, {4, "Second line"}, {6, ""}}},
        {true, true,
         {{0, "S" + sixty.substr(1, 50)}, {3, "\x80\xE0 small"}, {4, "Second line"}, {4, "Second line"},
          {6, "Passed by"}, {6, "Passed by"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.forceDesc ? "ForceDesc" : "no ForceDesc") + (c.upcaseFirst ? ", upcased" : ""));
        loadConfig();
        writeEcholist(list);
        EXPECT_EQ(scan(c.forceDesc, c.upcaseFirst), "");
        EXPECT_EQ(planned(), c.planned);
    }
}

TEST_F(ScanTest, EcholistWithoutAreaLinesQueuesNothing) {
    for (const std::string list : {"", "; only\r\n;comments\r\n", "\r\n\r\n"}) {
        SCOPED_TRACE("echolist '" + list + "'");
        loadConfig();
        writeEcholist(list);
        EXPECT_EQ(scan(), "");
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->count(), 0);
    }
}

// With LogFile and Echolist naming one file, each warning is appended to the file being read;
// read on, it would be a new bad line, and the scan would never end.
TEST_F(ScanTest, EcholistIsReadAsItStoodWhenOpened) {
    loadConfig();
    const std::string original = "BAD\r\n,FIDO.SYSOP,Desc\r\n";
    writeEcholist(original);
    Logger::close(log);
    log = Logger::open(ShortText(echolist.c_str()), "K.T.", 1);
    alarm(60);  // a scan that never ends fails here instead of hanging the suite
    const std::string out = scan();
    alarm(0);
    const std::string warning = warningFor(dos("echo.lst"), 1);
    EXPECT_EQ(out, warning);
    EXPECT_EQ(queued(), std::vector<int32_t>{0});
    Logger::close(log);

    // The old lines, the log's empty line, then one warning line: mark, date, tag, text.
    const std::string after = testenv::readFile(dir / "echo.lst");
    const std::string head = original + "\r\n? ";
    // The date differs from run to run, so only its width of 18 is checked; the 6 are " K.T. "
    // with its two blanks.
    ASSERT_EQ(after.size(), head.size() + 18 + 6 + warning.size()) << after;
    EXPECT_EQ(after.substr(0, head.size()), head);
    EXPECT_EQ(after.substr(head.size() + 18), " K.T. " + warning);
}

TEST_F(ScanTest, EcholistThatCannotBeReadGivesNoList) {
    loadConfig();
    echolist = dos("missing.lst");
    EXPECT_EQ(scan(), "");
    EXPECT_EQ(plan, nullptr);
}

// A read that fails is no end of the echolist: the lines read until then are warned about, and
// no list comes back, the reason with it. A file that ends where it should still gives one.
TEST_F(ScanTest, EcholistWhoseReadFailsGivesNoList) {
    struct Disarm {
        ~Disarm() { hostfs::clearFailures(); }
    } disarm;
    loadConfig();
    std::string bytes = "BAD\r\n,FIDO.SYSOP,Desc\r\n";
    while (bytes.size() < 40000) bytes += ";" + std::string(70, 'c') + "\r\n";
    writeEcholist(bytes + ",TWICE,Behind the failed read\r\n");
    for (const uint32_t nth : {1u, 2u}) {
        SCOPED_TRACE("read " + std::to_string(nth) + " fails");
        hostfs::failCall(hostfs::Call::read, nth, hostfs::Outcome::failure, "echo.lst");
        EcholistFailure failure;
        testing::internal::CaptureStdout();
        plan = scanEcholist(ShortText(echolist.c_str()), false, false, config->areas(), *log, nullptr, &failure);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), nth == 1 ? "" : warningFor(echolist, 1));
        EXPECT_EQ(plan, nullptr);
        EXPECT_EQ(failure.kind, EcholistFailure::readFailed);
        EXPECT_NE(failure.errorCode, 0);
        hostfs::clearFailures();
    }
    EcholistFailure failure;
    plan = scanEcholist(ShortText(echolist.c_str()), false, false, config->areas(), *log, nullptr, &failure);
    EXPECT_EQ(failure.kind, EcholistFailure::none);
    EXPECT_EQ(queued(), (std::vector<int32_t>{0, 4}));
}

// A heap without room for the echolist's large block beside the rest of the scan gets the small
// one, and the scan reads the list through in it.
TEST_F(ScanTest, HeapWithoutRoomForLargeReadsStillScans) {
    loadConfig();
    std::string list = ",FIDO.SYSOP,Desc\r\n";
    while (list.size() < 100000) list += ";" + std::string(70, 'c') + "\r\n";
    writeEcholist(list + ",TWICE,Behind many blocks\r\n");
    struct Uncap {
        ~Uncap() { unsetenv("VELKOR_HOST_MEMORY"); }
    } uncap;
    // The stand-in's figure is the cap less the blocks it has handed out.
    setenv("VELKOR_HOST_MEMORY", "1000000000", 1);
    const uint64_t live = 1000000000u - platform::freeMemory();
    setenv("VELKOR_HOST_MEMORY", std::to_string(live + 200000).c_str(), 1);
    ASSERT_LT(mem::largestFreeBlock(), 262144u);
    EXPECT_EQ(scan(), "");
    unsetenv("VELKOR_HOST_MEMORY");
    EXPECT_EQ(queued(), (std::vector<int32_t>{0, 4}));
}

// Tags of every length up to three steps of sixteen, in lower case (Latin and each Cyrillic
// range, and io), each stopped by a comma, a run of them or the line's end behind blanks at every
// place of a step, find the area named in capitals; the last line stands at the end of the file,
// without a line end, and a tag one letter longer or shorter than a name finds nothing.
TEST_F(ScanTest, TagsOfEveryLengthFindTheirAreas) {
    const std::string capitals = std::string("ABCXYZ09._-") + "\x80\x8F\x90\x9F\xF0";
    const auto lower = [](std::string text) {
        for (char& c : text) {
            const auto u = static_cast<uint8_t>(c);
            if (u >= 'A' && u <= 'Z') c = static_cast<char>(u + 32);
            else if (u >= 0x80 && u <= 0x8F) c = static_cast<char>(u + 32);
            else if (u >= 0x90 && u <= 0x9F) c = static_cast<char>(u + 80);
            else if (u == 0xF0) c = static_cast<char>(0xF1);
        }
        return text;
    };
    Areas areas;
    std::string list;
    Planned expected;
    const char* const behind[] = {",D", ",,D", " \t"};
    for (uint32_t length = 1; length <= 48; ++length) {
        std::string name;
        for (uint32_t i = 0; i < length; ++i) name += capitals[(i * 7 + length) % capitals.size()];
        areas.push_back(area(name));
        const std::string tail = behind[length % 3];
        const bool described = tail[0] == ',';
        list += "," + lower(name) + tail + (described ? std::to_string(length) : "");
        if (length < 48) list += "\r\n," + lower(name) + "X,Longer\r\n," + lower(name.substr(1)) + ",Shorter\r\n";
        expected.emplace_back(static_cast<int32_t>(length - 1), described ? "D" + std::to_string(length) : "");
    }
    loadConfig(areas);
    writeEcholist(list);
    EXPECT_EQ(scan(), "");
    EXPECT_EQ(planned(), expected);
}

TEST(AreaIndexTest, FindsTheFirstAreaOfEachName) {
    const uint32_t before = mem::bytesInUse();
    {
        testenv::Areas made;
        std::vector<std::string> names;
        for (int n = 0; n < 65535; ++n) names.push_back("AREA." + std::to_string(n));
        for (const char* extra : {"AREA.7", "", "area.7", "AREA.65534", ""}) names.push_back(extra);
        for (const std::string& name : names) made.add(name);
        const ItemList<AreaEntry>& areas = made.list();
        const AreaIndex index(areas);
        int misses = 0;
        for (int n = 0; n < 65535; ++n)
            if (index.find(ShortText(names[n].c_str())) != n && misses++ == 0) ADD_FAILURE() << "first miss: " << names[n];
        EXPECT_EQ(misses, 0);
        EXPECT_EQ(index.find("AREA.7"), 7);
        EXPECT_EQ(index.find("AREA.65534"), 65534);
        EXPECT_EQ(index.find(""), 65536);
        EXPECT_EQ(index.find("area.7"), 65537);
        EXPECT_EQ(index.find("AREA.65535"), -1);
        EXPECT_EQ(index.find("AREA.7 "), -1);
        EXPECT_EQ(index.find(ShortText("AREA.7\0", 7)), -1);
    }
    EXPECT_EQ(mem::bytesInUse(), before);
}

TEST_F(ScanTest, LargeAreaListAndLongEcholistScanFast) {
    Areas areas;
    for (int n = 0; n < 65535; ++n) areas.push_back(area("AREA." + std::to_string(n)));
    loadConfig(areas);
    std::string list;
    list.reserve(30u << 20);
    for (int n = 0; n < 1000000; ++n)
        list += ",AREA." + std::to_string(n % 70000) + ",Description " + std::to_string(n) + "\r\n";
    writeEcholist(list);

    const auto start = std::chrono::steady_clock::now();
    scan();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A search through the list for each line takes minutes here; the index, about a second.
    EXPECT_LT(seconds, 30.0);
    ASSERT_EQ(plan->count(), 65535);
    // Lines stand across over a hundred refills of the buffer, each one the end of a batch.
    int wrong = 0;
    for (int n = 0; n < 65535; ++n) {
        const PlannedWrite& write = plan->at(n);
        const std::string text(write.field, write.textLength());
        if ((write.areaIndex != n || text != "Description " + std::to_string(n)) && wrong++ == 0)
            ADD_FAILURE() << "write " << n << ": area " << write.areaIndex << ", " << text;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
