// Asking any program for help or its version: the answer on the console, exit code 0, and the
// case directory as it was, byte for byte, though it holds a setup a run would work on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "harness.h"

namespace {

using e2e::Scene;

// The run value stands for words that are not a request, so the program is expected to do its
// normal work.
enum class Answer { usage, version, run };

struct Asking {
    // Becomes the end of the gtest test name, so it keeps to letters and digits and spells out
    // slashes and dashes in words.
    const char* name;
    const char* stem;  // "" the run; "check", "list" a companion
    std::vector<std::string> args;
    Answer answer;
};

void PrintTo(const Asking& a, std::ostream* out) { *out << a.name; }

// Builds the image for both sides of the check: arrange writes it with an empty description, and
// expect compares against it with the echolist's text. The two differ in that one field alone.
fecfg::Config config(const Scene& s, const std::string& description) {
    fecfg::Config c;
    c.busyFlagDirectory = s.dos("fe");
    c.areas = {{"R50.SYSOP", 0x11, "Z:\\FE\\MSG\\R50SYSOP", description}};
    return c;
}

// A setup a run would change: a description to write, an old fastecho.bak, a log.
void arrange(Scene& s) {
    s.settings({"FastechoCfg  " + s.dos("fe\\fastecho.cfg"), "LogFile      velkor.log", "Echolist     echo.lst"});
    s.fastecho(config(s, ""));
    // An existing backup shows whether a request for help touched it; in the run cases it must
    // give way to a copy of the image arranged above.
    s.file("fe\\fastecho.bak", "the sysop's own reserve copy\r\n");
    s.file("velkor.log", "an older log line\r\n");
    // The second field matches the area name in config, and the third is the description a run
    // writes there.
    s.file("echo.lst", ",R50.SYSOP,Sysops of Region 50\r\n");
}

// Drops the seven characters of "velkor-", so "velkor-w32" gives "w32" and "velkor-dpmi" gives
// "dpmi".
std::string suffix(const Scene& s) { return std::string(s.program().build->programName).substr(7); }

// This text is held byte for byte, since it goes through out; the companions' usage goes through
// outAmong, which allows other lines between.
void expectRunUsage(Scene& s) {
    const std::string name = s.program().build->programName;
    s.out("\r\n" + s.title() + " (compiled on 16:28:55 11/07/2000)");
    s.out("usage: " + name + "            runs with the settings of its Velkor.cfg");
    s.out("       " + name + " /?         this text (also -?, -h, --help)");
    s.out("       " + name + " --version  the title line (also /V)");
    s.out("Writes the descriptions of an echolist into the empty description fields of");
    s.out("fastecho.cfg (into every field with ForceDesc), after copying it to");
    s.out("fastecho.bak, while the tosser's busy flag febusy.0 is set. It reads no other");
    s.out("argument: everything is set in the Velkor.cfg beside the program, here");
    s.out("  " + s.settingsPath());
    s.out("Before a first run, velkor-check-" + suffix(s) + " says what a run would do and writes nothing.");
    s.out("Exit code: 0 the run went through; 1 errors in Velkor.cfg, nothing changed;");
    s.out("255 the run stopped (the reason is on the screen and in the log); any other:");
    s.out("a run-time error of that number, also written to _ERROR!_.DP$ in the root of");
    s.out("the program's drive.");
    s.out("The manual, velkor.txt, comes with the program.");
}

// Registers file changes only for Answer::run. In the other cases none are registered, so
// runAndCheck requires each arranged file to be unchanged.
void expect(Scene& s, const Asking& a) {
    const std::string stem = a.stem;
    // A help or version request ends with 0 without doing the run's work, so there is no preview
    // to hold it to.
    s.previewFirst = false;
    if (a.answer == Answer::run) {
        // Not a request: the run does its work as it always has.
        s.previewFirst = true;
        // The third argument must equal what arrange put in velkor.log, as the run appends to it.
        // This call comes before logStart because log lines count towards the file only from logTo
        // on.
        s.logTo("velkor.log", "velkor.log", "an older log line\r\n");
        s.logStart(s.dos("fe\\fastecho.bak"));
        s.log('i', "  > R50.SYSOP");
        s.logEnd(1);
        // The backup must hold the image from before the run, with its description still empty.
        s.expectReserveCopy(config(s, "").build());
        s.expectFile("fe\\fastecho.cfg", config(s, "Sysops of Region 50").build());
        return;
    }
    if (stem.empty()) {
        if (a.answer == Answer::usage) {
            expectRunUsage(s);
        } else {
            // Unlike the usage text, the version answer has no empty line ahead of the title.
            s.out(s.title() + " (compiled on 16:28:55 11/07/2000)");
        }
    } else if (stem == "check") {
        if (a.answer == Answer::usage) {
            s.outAmong("usage: velkor-check-" + suffix(s) + " [--brief] [--areas] [--unmatched] [settings file]");
            s.outAmong("  --help, /?     show this text");
            s.outAmong("  --version, /V  show the title line");
        } else {
            s.out(std::string("velkor-check ") + s.program().build->titleTag + " ver 0.3: what a run of " +
                  s.program().build->programName + " would do; nothing is written");
        }
    } else {
        if (a.answer == Answer::usage) {
            s.outAmong("usage: velkor-list-" + suffix(s) + " [options] -o OUTPUT INPUT...");
            s.outAmong("  --help, /?     show this text");
            s.outAmong("  --version, /V  show the title line");
        } else {
            s.out(std::string("velkor-list ") + s.program().build->titleTag +
                  " ver 0.3: echolists made into the run's form");
        }
    }
}

// A request is one argument that matches exactly: "/?" followed by "now", or "/? " with its
// trailing blank, leads to an ordinary run. Those run entries all have an empty stem, which expect
// relies on by testing the answer before the stem.
const Asking askings[] = {
    {"RunSlashQuestion", "", {"/?"}, Answer::usage},
    {"RunDashQuestion", "", {"-?"}, Answer::usage},
    {"RunDashH", "", {"-h"}, Answer::usage},
    {"RunDashDashHelp", "", {"--help"}, Answer::usage},
    {"RunVersion", "", {"--version"}, Answer::version},
    {"RunSlashV", "", {"/V"}, Answer::version},
    {"RunSlashLowerV", "", {"/v"}, Answer::version},
    // Anything else, a help word among other words included, is ignored as it always was.
    {"RunHelpAmongOthers", "", {"/?", "now"}, Answer::run},
    {"RunQuotedHelpAndBlank", "", {"/? "}, Answer::run},
    {"RunOtherWord", "", {"-help"}, Answer::run},
    {"CheckSlashQuestion", "check", {"/?"}, Answer::usage},
    {"CheckDashDashHelp", "check", {"--help"}, Answer::usage},
    {"CheckVersion", "check", {"--version"}, Answer::version},
    {"CheckSlashV", "check", {"/V"}, Answer::version},
    {"ListSlashQuestion", "list", {"/?"}, Answer::usage},
    {"ListDashDashHelp", "list", {"--help"}, Answer::usage},
    {"ListVersion", "list", {"--version"}, Answer::version},
    {"ListSlashV", "list", {"/V"}, Answer::version},
};

class Help : public testing::TestWithParam<std::tuple<size_t, Asking>> {};

TEST_P(Help, AnswersAndLeavesEveryFileAsItWas) {
    const e2e::Program& program = e2e::programs().at(std::get<0>(GetParam()));
    const Asking& a = std::get<1>(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    // Checked before a directory is made or a file arranged. For a missing host program,
    // whyUnavailable also records a failure, so the skip does not hide it.
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;
    testenv::TempDir dir;
    Scene s(program, dir);
    arrange(s);
    // With an empty stem the scene keeps the program itself as the one to run.
    if (*a.stem != 0) s.runCompanion(a.stem);
    // Replaces the Scene's default arguments, which hold "/?" among other words and so would not
    // count as a request.
    s.args = a.args;
    expect(s, a);
    s.runAndCheck();
}

// Crosses each program index with each asking. The index, not the Program, is the parameter, and
// the name is built from the program's label, an underscore and the asking's name.
INSTANTIATE_TEST_SUITE_P(Programs, Help,
                         testing::Combine(testing::Range<size_t>(0, e2e::programs().size()), testing::ValuesIn(askings)),
                         [](const testing::TestParamInfo<std::tuple<size_t, Asking>>& param) {
                             return e2e::programs().at(std::get<0>(param.param)).label + "_" +
                                    std::get<1>(param.param).name;
                         });

}  // namespace
