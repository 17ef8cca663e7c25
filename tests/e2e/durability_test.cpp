// A run stopped the way a sysop's machine stops one: killed, or given Ctrl-C, at every call it
// makes into the host stand-ins in turn (VELKOR_HOST_STOP), then run again. And the order in
// which a run puts its files on the disk, as the system calls show it (strace).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fecfg/fecfg.h"
#include "harness.h"
#include "support/testenv.h"

namespace {

constexpr const char* olderCopy = "the reserve copy of an earlier day";
constexpr const char* keptWarning = "an earlier run did not finish: fastecho.bak is kept from before it";

// A small setup that makes every step of a run: a log, a reserve copy to replace, a flag to make
// and remove, fields to overwrite (ForceDesc) and one to fill.
struct NightSetup {
    explicit NightSetup(const e2e::Program& which) : program(which) {
        exe = dir / which.build->programName;
        testenv::copyFile(which.file, exe);
        config.busyFlagDirectory = testenv::dosPath(dir / "flags");
        after = config;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "AREA." + std::to_string(i);
            const std::string old = i == 3 ? "" : "old text of area " + std::to_string(i);
            config.areas.push_back({name, 0, "", old});
            const bool listed = i % 2 == 1 || i == 0;
            const std::string now = listed ? "new description of area " + std::to_string(i) : old;
            after.areas.push_back({name, 0, "", now});
            if (listed) list += "," + name + "," + now + "\r\n";
        }
        list += ",NO.SUCH.AREA,nothing\r\n";
        image = config.build();
        finished = after.build();
    }

    // The files as a sysop's night begins, and nothing left of an earlier round.
    void arrange() const {
        testenv::writeFile(dir / "Velkor.cfg", settings);
        testenv::writeFile(dir / "echo.lst", list);
        testenv::writeFile(dir / "fe/fastecho.cfg", image);
        testenv::writeFile(dir / "fe/fastecho.bak", olderCopy);
        for (const char* left : {"fe/fastecho.$00", "fe/fastecho.$bk", "fe/fastecho.$wr", "flags/febusy.0", "velkor.log"})
            std::remove((dir / left).c_str());
    }

    testenv::Result run(const std::string& stop = "") const {
        testenv::Command command;
        command.argv = {exe};
        command.workingDirectory = dir.path();
        if (!stop.empty()) command.environment = {{"VELKOR_HOST_STOP", stop}};
        return testenv::run(command);
    }

    std::string file(const std::string& relative) const { return testenv::readFile(dir / relative); }
    bool exists(const std::string& relative) const { return testenv::exists(dir / relative); }

    const e2e::Program& program;
    testenv::TempDir dir;
    std::string exe;
    const std::string settings = "FastechoCfg fe\\fastecho.cfg\r\nLogFile velkor.log\r\nEcholist echo.lst\r\n"
                                 "ForceDesc yes\r\n";
    fecfg::Config config, after;
    std::string list, image, finished;
};

// After any stop: every field old or new and no other byte changed; fastecho.bak the older copy
// or a whole copy of the config from before the run (or, where a rename cannot take the name of
// a file, between the two renames, the older copy under the aside name); the other traces of
// the run whole or empty; a Ctrl-C's end path has let go of the flag and the copy.
void checkStopped(const NightSetup& s, bool interrupted) {
    const std::string now = s.file("fe/fastecho.cfg");
    ASSERT_EQ(now.size(), s.image.size());
    for (size_t i = 0; i < s.config.areas.size(); ++i) {
        const std::string field = fecfg::descriptionFieldOf(now, i);
        EXPECT_TRUE(field == fecfg::descriptionFieldOf(s.image, i) || field == fecfg::descriptionFieldOf(s.finished, i))
            << "field " << i << " is neither old nor new: " << testenv::printable(field);
    }
    for (const auto& [from, to] : fecfg::differingRanges(s.image, now)) {
        const uint64_t record = (from - s.config.tableOffset()) / fecfg::recordSize;
        const uint64_t field = s.config.descriptionPosition(record);
        EXPECT_TRUE(from >= field && to <= field + fecfg::descriptionField) << "bytes " << from << "-" << to;
    }
    if (s.exists("fe/fastecho.bak")) {
        const std::string backup = s.file("fe/fastecho.bak");
        EXPECT_TRUE(backup == olderCopy || backup == s.image) << "the backup is a part: " << backup.size() << " bytes";
    } else {
        EXPECT_NE(s.program.build->build, platform::Build::w32) << "fastecho.bak is gone";
        EXPECT_TRUE(s.exists("fe/fastecho.$bk") && s.file("fe/fastecho.$bk") == olderCopy) << "no backup at all";
    }
    if (s.exists("fe/fastecho.$bk")) {
        EXPECT_EQ(s.file("fe/fastecho.$bk"), olderCopy);
    }
    if (s.exists("fe/fastecho.$00")) {
        const std::string waiting = s.file("fe/fastecho.$00");
        EXPECT_EQ(waiting, s.image.substr(0, waiting.size())) << "the waiting copy is no prefix";
    }
    if (s.exists("fe/fastecho.$wr")) {
        EXPECT_EQ(s.file("fe/fastecho.$wr"), "");
    }
    EXPECT_EQ(s.file("Velkor.cfg"), s.settings);
    EXPECT_EQ(s.file("echo.lst"), s.list);
    if (interrupted) {
        EXPECT_FALSE(s.exists("flags/febusy.0")) << "the flag is left";
        EXPECT_FALSE(s.exists("fe/fastecho.$00")) << "the waiting copy is left";
        EXPECT_FALSE(s.exists("fe/fastecho.$bk")) << "the old copy is left aside";
    }
    const std::vector<std::string> known = {"Velkor.cfg", "echo.lst", "velkor.log", "fe", "flags", "fe/fastecho.cfg",
                                            "fe/fastecho.bak", "fe/fastecho.$00", "fe/fastecho.$bk", "fe/fastecho.$wr",
                                            "flags/febusy.0", s.program.build->programName};
    for (const auto& [name, entry] : testenv::snapshot(s.dir.path(), {s.program.build->programName}))
        EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << "left behind: " << name;
}

// The run after the stop, once a stale flag is removed, gives the whole intended result, and
// keeps fastecho.bak exactly when the stopped run was at its writes.
void checkRetry(const NightSetup& s) {
    std::remove((s.dir / "flags/febusy.0").c_str());
    const bool marked = s.exists("fe/fastecho.$wr");
    const std::string configBefore = s.file("fe/fastecho.cfg");
    const std::string backupBefore = s.exists("fe/fastecho.bak") ? s.file("fe/fastecho.bak") : s.file("fe/fastecho.$bk");
    // Fields written and not all of them: only the marker can tell the next run.
    if (configBefore != s.image && configBefore != s.finished) {
        EXPECT_TRUE(marked) << "no marker of the writes";
    }
    const testenv::Result retry = s.run();
    ASSERT_EQ(retry.how(), "exit code 0") << retry.out;
    EXPECT_EQ(retry.out.find(keptWarning) != std::string::npos, marked) << retry.out;
    EXPECT_EQ(s.file("fe/fastecho.cfg"), s.finished);
    EXPECT_EQ(s.file("fe/fastecho.bak"), marked ? backupBefore : configBefore);
    // What the stopped run began with can be put back.
    if (marked) {
        EXPECT_EQ(s.file("fe/fastecho.bak"), s.image);
    }
    for (const char* gone : {"fe/fastecho.$00", "fe/fastecho.$bk", "fe/fastecho.$wr", "flags/febusy.0"})
        EXPECT_FALSE(s.exists(gone)) << gone;
}

class Durability : public testing::TestWithParam<size_t> {
protected:
    const e2e::Program& program() const { return e2e::programs()[GetParam()]; }
};

TEST_P(Durability, StoppedAtEveryCallAndRunAgain) {
    const NightSetup s(program());
    s.arrange();
    ASSERT_EQ(s.run().how(), "exit code 0");
    ASSERT_EQ(s.file("fe/fastecho.cfg"), s.finished) << "a whole run writes every field";

    // Killed at each call until a run gets through: that many calls has a run.
    int calls = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n));
        s.arrange();
        const testenv::Result stopped = s.run(std::to_string(n) + ":kill");
        if (stopped.how() == "exit code 0") break;
        ASSERT_EQ(stopped.how(), "killed by signal 9") << stopped.out;
        checkStopped(s, false);
        checkRetry(s);
        calls = n;
        if (HasFailure()) return;
    }
    EXPECT_GE(calls, 40) << "a run makes more calls than that: the stop is not where it should be";
    RecordProperty("calls", calls);

    // Ctrl-C at each of them: the end path ends the run in 217, or, once it has begun, the run
    // ends as it would have.
    int interrupted = 0;
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE("Ctrl-C at call " + std::to_string(n));
        s.arrange();
        const testenv::Result stopped = s.run(std::to_string(n) + ":interrupt");
        ASSERT_TRUE(stopped.how() == "exit code 217" || stopped.how() == "exit code 0") << stopped.how();
        if (stopped.how() == "exit code 217") ++interrupted;
        checkStopped(s, true);
        checkRetry(s);
        if (HasFailure()) return;
    }
    // Up to the end path every call takes the Ctrl-C.
    EXPECT_GE(interrupted, calls / 2) << "too few Ctrl-C's ended the run";
    RecordProperty("interrupted", interrupted);
}

// strace's record of the calls that put names and bytes on the disk, each line with the paths
// of its descriptors; empty when strace is not there.
std::vector<std::string> diskCalls(const NightSetup& s) {
    const std::string trace = s.dir / "trace";
    testenv::Command command;
    command.argv = {"strace", "-f", "-y", "-o", trace, "-e",
                    "trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,pwrite64", s.exe};
    command.workingDirectory = s.dir.path();
    // LeakSanitizer cannot work under ptrace; the sanitizer tree's leak checks run elsewhere.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    command.environment = {{"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"}};
    const testenv::Result result = testenv::run(command);
    if (result.exitCode != 0) return {};
    std::vector<std::string> calls;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    std::remove(trace.c_str());
    return calls;
}

// The index of the first (or last) call line that holds every one of the texts; -1 for none.
long find(const std::vector<std::string>& calls, const std::vector<std::string>& texts, bool last = false) {
    long found = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        bool all = true;
        for (const std::string& t : texts) all = all && calls[i].find(t) != std::string::npos;
        if (!all) continue;
        found = static_cast<long>(i);
        if (!last) break;
    }
    return found;
}

TEST_P(Durability, OnTheDiskBeforeItCounts) {
    if (!testenv::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    const NightSetup s(program());
    s.arrange();
    const std::vector<std::string> calls = diskCalls(s);
    ASSERT_FALSE(calls.empty()) << "the run under strace failed";
    const std::string text = [&] {
        std::string all;
        for (const std::string& c : calls) all += c + "\n";
        return all;
    }();
    SCOPED_TRACE(text);
    ASSERT_EQ(s.file("fe/fastecho.cfg"), s.finished);

    // The copy is on the disk before it takes fastecho.bak's name.
    const long copyFlushed = find(calls, {"fsync(", "fe/fastecho.$00>"});
    const long copyPlaced = find(calls, {"rename", "fe/fastecho.$00\"", "fe/fastecho.bak\""});
    ASSERT_GE(copyFlushed, 0);
    ASSERT_GE(copyPlaced, 0);
    EXPECT_LT(copyFlushed, copyPlaced);
    // The marker is on the disk before the first field is written, and goes only after the last
    // one is on the disk; fastecho.cfg is on the disk before the flag goes.
    const long markerFlushed = find(calls, {"fsync(", "fe/fastecho.$wr>"});
    const long firstField = find(calls, {"pwrite64(", "fe/fastecho.cfg>"});
    const long configFlushed = find(calls, {"fsync(", "fe/fastecho.cfg>"}, true);
    const long lastField = find(calls, {"pwrite64(", "fe/fastecho.cfg>"}, true);
    const long markerRemoved = find(calls, {"unlink", "fe/fastecho.$wr\""});
    const long flagRemoved = find(calls, {"unlink", "flags/febusy.0\""});
    ASSERT_GE(markerFlushed, 0);
    ASSERT_GE(firstField, 0);
    ASSERT_GE(configFlushed, 0);
    ASSERT_GE(markerRemoved, 0);
    ASSERT_GE(flagRemoved, 0);
    EXPECT_LT(markerFlushed, firstField);
    EXPECT_LT(lastField, configFlushed);
    EXPECT_LT(configFlushed, markerRemoved);
    EXPECT_LT(configFlushed, flagRemoved);
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, Durability, testing::ValuesIn(e2e::hostProgramIndexes()), e2e::programLabel);

}  // namespace
