// velkor-check's entry: the command line, then the sections in the run's order, then the
// report: the verdict first, in the form of monitoring plugins, and the exit code that goes
// with it (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN). Writes no file: no exit report is
// installed, so even a run-time error leaves no error file.
#include "check/check.h"
#include "console/commandline.h"
#include "files/files.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "runtime/runerror.h"

namespace {

constexpr uint32_t commandLineSize = 1024;
constexpr int32_t exitOk = 0, exitWarning = 1, exitCritical = 2, exitUnknown = 3;

constinit check::Problems* problemsNow = nullptr;
constinit bool briefReport = false;

void printUsage() {
    const char* name = platform::thisBuild().programName;
    check::Line usage;
    check::say(usage.add("usage: velkor-check-").add(name + 7).add(" [--brief] [--areas] [--unmatched] [settings file]"));
    check::say("Says what a run of the program beside it would do with its setup, and writes nothing.");
    check::say("  settings file  the Velkor.cfg to read; by default the one beside this program");
    check::say("  --brief        print only the first line, the verdict");
    check::say("  --areas        also list every area of fastecho.cfg with its description");
    check::say("  --unmatched    also list the echolist tags that match no area");
    check::say("  --help, /?     show this text");
    check::say("  --version, /V  show the title line");
    check::say("The first line is the verdict, VELKOR-CHECK OK, WARNING, CRITICAL or UNKNOWN, and so is");
    check::say("the exit code: 0 the run would do its work and nothing looks wrong; 1 the run would do");
    check::say("its work, but something looks wrong (each is listed); 2 the run would stop, or end in a");
    check::say("run-time error; 3 the check could not say: a wrong command line, or a report that could");
    check::say("not be written.");
}

// Writes what is kept and ends with the code; a report that does not go out is no report.
[[noreturn]] void finish(const char* status, const check::Line& verdict, int32_t code) {
    const bool written = check::writeReport(status, verdict.chars(), verdict.length(), problemsNow, briefReport);
    rt::halt(written ? code : exitUnknown);
}

check::Line& descriptions(check::Line& line, int32_t writes) {
    line.number(static_cast<uint64_t>(writes)).add(writes == 1 ? " description" : " descriptions");
    return line.add(" would be written");
}

// The verdict of a check that ran to its end.
[[noreturn]] void verdict(const check::Problems& problems, int32_t writes) {
    check::Line line;
    if (const check::Line* stop = problems.firstStop()) finish("CRITICAL", *stop, exitCritical);
    descriptions(line, writes < 0 ? 0 : writes);
    if (problems.count() == 0) finish("OK", line, exitOk);
    line.add("; ").number(static_cast<uint64_t>(problems.count()));
    finish("WARNING", line.add(problems.count() == 1 ? " thing looks wrong" : " things look wrong"), exitWarning);
}

// A run-time error ends the check where the run would meet it too: a list past the build's
// capacity (214) is the run's own end, said as the verdict; any other leaves the check unable
// to say. The report is written here, with no memory asked for but on 214.
void endOfCheck() {
    rt::PendingError& error = rt::pending();
    if (error.errorAddress == 0) return;
    const int32_t number = error.exitCode;
    error.errorAddress = 0;
    if (number == 214 && problemsNow != nullptr) {
        check::capacityProblem(check::currentStage(), *problemsNow);
        const check::Line* stop = problemsNow->firstStop();
        error.exitCode = check::writeReport("CRITICAL", stop->chars(), stop->length(), problemsNow, briefReport)
                             ? exitCritical
                             : exitUnknown;
        return;
    }
    static constexpr char lead[] = "the check itself ended in run-time error ";
    char words[sizeof lead + 11];
    __builtin_memcpy(words, lead, sizeof lead - 1);
    const uint32_t n = sizeof lead - 1 + rt::formatDecimal(words + sizeof lead - 1, number);
    check::writeReport("UNKNOWN", words, n, problemsNow, briefReport);
    error.exitCode = exitUnknown;
}

}  // namespace

extern "C" void velkorMain() {
    ProgramDir = programDirectory();
    rt::installFaultHandling();
    check::setUtf8Console(platform::consoleShowsUtf8());

    char commandLine[commandLineSize];
    platform::commandArguments(commandLine, sizeof commandLine);
    check::Options options;
    bool settingsGiven = false, help = false, version = false;
    check::Line wrong;  // the first word that is wrong
    const char* at = commandLine;
    ShortText word;
    while (nextCommandWord(at, word)) {
        if (word == ShortText("--help") || word == ShortText("/?") || word == ShortText("-?")) {
            help = true;
        } else if (word == ShortText("--version") || word == ShortText("/V") || word == ShortText("/v")) {
            version = true;
        } else if (word == ShortText("--brief")) {
            briefReport = true;
        } else if (word == ShortText("--areas")) {
            options.listAreas = true;
        } else if (word == ShortText("--unmatched")) {
            options.listUnmatched = true;
        } else if (word.length() > 1 && word[0] == '-') {
            if (wrong.length() == 0) wrong.add("unknown option: ").text(word);
        } else if (settingsGiven) {
            if (wrong.length() == 0) wrong.add("one settings file only; also given: ").text(word);
        } else {
            options.settingsFile = word;
            settingsGiven = true;
        }
    }
    if (help) {
        printUsage();
        rt::halt(check::writeReport(nullptr, nullptr, 0, nullptr, false) ? exitOk : exitUnknown);
    }
    if (wrong.length() > 0) {
        printUsage();
        finish("UNKNOWN", wrong, exitUnknown);
    }
    if (!settingsGiven) options.settingsFile = ProgramDir + ShortText("Velkor.cfg");

    check::Line title;
    title.add("velkor-check ").add(platform::thisBuild().titleTag).add(" ver 0.3: what a run of ")
        .add(platform::thisBuild().programName).add(" would do; nothing is written");
    if (version) {
        check::say(title);
        rt::halt(check::writeReport(nullptr, nullptr, 0, nullptr, false) ? exitOk : exitUnknown);
    }
    check::say(title);
    check::Problems problems;
    problemsNow = &problems;
    rt::setExitHandler(endOfCheck);
    check::SettingsOutcome outcome;
    check::checkSettings(options.settingsFile, settingsGiven, outcome, problems);
    const int32_t writes = check::checkFiles(outcome.settings, options, outcome.runStops, problems);
    verdict(problems, writes);
}
