// Letting go of the run's hold on the sysop's files: the reserve copy in place or undone,
// fastecho.cfg put on the disk and closed, then only a flag this run made removed. Runs over the host kernel32
// stand-in.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/holdings.h"
#include "runtime/memory.h"
#include "fecfg/fecfg.h"
#include "support/testenv.h"
#include "files/files.h"

namespace {

ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

// However far the placing of the copy got when the run stopped, fastecho.bak ends as one whole
// copy: the old one, or the new one once it took the name.
TEST(Holdings, ReleaseLetsGoOfWhatTheRunHolds) {
    const struct {
        const char* what;
        bool flagMade;
        // the files as the stop found them: fastecho.bak, the old one set aside, the waiting copy
        const char* reserve;
        const char* aside;
        const char* waiting;
        bool copyMade, setAside;
        // afterwards
        bool flagStays;
        const char* reserveAfter;
        bool readOnlyAfter;  // the config's attributes, given to a copy in place
    } cases[] = {
        {"a flag this run made", true, "older copy", nullptr, nullptr, false, false, false, "older copy", false},
        {"another program's flag", false, "older copy", nullptr, nullptr, false, false, true, "older copy", false},
        {"a copy still waiting", true, "older copy", nullptr, "new copy", true, false, false, "older copy", false},
        {"the old copy set aside", true, nullptr, "older copy", "new copy", true, true, false, "older copy", false},
        {"the copy renamed, not yet noted", true, "new copy", "older copy", nullptr, true, true, false, "new copy",
         true},
        {"the copy in place, the old one not yet deleted", true, "new copy", "older copy", nullptr, false, true, false,
         "new copy", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::TempDir dir;
        const uint32_t before = mem::bytesInUse();
        fecfg::Config layout;
        layout.busyFlagDirectory = testenv::dosPath(dir.path());
        testenv::writeFile(dir / "fastecho.cfg", layout.build());
        testenv::writeFile(dir / "febusy.0", "");
        if (c.reserve != nullptr) testenv::writeFile(dir / "fastecho.bak", c.reserve);
        if (c.aside != nullptr) testenv::writeFile(dir / "fastecho.$bk", c.aside);
        if (c.waiting != nullptr) testenv::writeFile(dir / "fastecho.$00", c.waiting);

        Holdings held;
        held.config = FastechoConfig::open(st(testenv::dosPath(dir / "fastecho.cfg")));
        ASSERT_EQ(held.config->state(), FastechoConfig::ready);
        held.busyFlag = held.config->busyFlagPath();
        held.holdsBusyFlag = c.flagMade;
        held.reserveCopy.waitingName = st(testenv::dosPath(dir / "fastecho.$00"));
        held.reserveCopy.asideName = st(testenv::dosPath(dir / "fastecho.$bk"));
        held.reserveCopy.reserveName = st(testenv::dosPath(dir / "fastecho.bak"));
        held.reserveCopy.attributes = attrArchive | attrReadOnly;
        held.reserveCopy.made = c.copyMade;
        held.reserveCopy.setAside = c.setAside;

        releaseFastechoConfig(held);
        EXPECT_EQ(held.config, nullptr);
        EXPECT_FALSE(held.holdsBusyFlag);
        EXPECT_EQ(testenv::exists(dir / "febusy.0"), c.flagStays);
        EXPECT_EQ(testenv::readFile(dir / "fastecho.bak"), c.reserveAfter);
        EXPECT_EQ(!testenv::isWritableByOwner(dir / "fastecho.bak"), c.readOnlyAfter);
        EXPECT_FALSE(testenv::exists(dir / "fastecho.$bk"));
        EXPECT_FALSE(testenv::exists(dir / "fastecho.$00"));
        EXPECT_EQ(mem::bytesInUse(), before);

        // Again, as the end of the run does after the normal path: nothing more happens.
        const testenv::Tree after = testenv::snapshot(dir.path());
        releaseFastechoConfig(held);
        EXPECT_EQ(testenv::snapshot(dir.path()), after);
        testenv::setWritable(dir / "fastecho.bak", true);
    }
}

// The tosser may start the moment the flag is gone: by then every byte written must be in the
// file, so fastecho.cfg is closed first. The kernel reports both events of the directory in order.
TEST(Holdings, FastechoCfgIsClosedBeforeTheFlagGoes) {
    testenv::TempDir dir;
    fecfg::Config layout;
    layout.busyFlagDirectory = testenv::dosPath(dir.path());
    testenv::writeFile(dir / "fastecho.cfg", layout.build());
    testenv::writeFile(dir / "febusy.0", "");

    Holdings held;
    held.config = FastechoConfig::open(st(testenv::dosPath(dir / "fastecho.cfg")));
    ASSERT_EQ(held.config->state(), FastechoConfig::ready);
    held.busyFlag = held.config->busyFlagPath();
    held.holdsBusyFlag = true;

    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_WRITE | IN_DELETE), 0);
    releaseFastechoConfig(held);

    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        events.push_back(std::string((e->mask & IN_DELETE) != 0 ? "deleted " : "closed ") + e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    close(watch);
    EXPECT_EQ(events, (std::vector<std::string>{"closed fastecho.cfg", "deleted febusy.0"}));
}

}  // namespace
