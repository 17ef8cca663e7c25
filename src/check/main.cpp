// velkor-check's entry: the command line, then the sections in the run's order, then the
// problems and the exit code (0 all well, 1 problems, 2 bad arguments). Writes no file: no
// exit report is installed, so even a run-time error leaves no error file.
#include "check/check.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "runtime/runerror.h"
#include "util/commandline.h"
#include "util/files.h"

namespace {

constexpr uint32_t commandLineSize = 1024;

void printUsage() {
    const char* name = platform::thisBuild().programName;
    check::Line usage;
    check::emit(usage.add("usage: velkor-check-").add(name + 7).add(" [--areas] [--unmatched] [settings file]"));
    check::emit("Says what a run of the program beside it would do with its setup, and writes nothing.");
    check::emit("  settings file  the Velkor.cfg to read; by default the one beside this program");
    check::emit("  --areas        also list every area of fastecho.cfg with its description");
    check::emit("  --unmatched    also list the echolist tags that match no area");
    check::emit("  --help, /?     show this text");
    check::emit("  --version, /V  show the title line");
    check::emit("Exit code: 0 the run would do its work with no warning; 1 it would stop, or something");
    check::emit("looks wrong (each is listed); 2 the command line is wrong.");
}

void printTitle() {
    check::Line title;
    check::emit(title.add("velkor-check ").add(platform::thisBuild().titleTag).add(" ver 0.3: what a run of ")
                    .add(platform::thisBuild().programName).add(" would do; nothing is written"));
}

[[noreturn]] void badArguments(const char* what, const ShortText& word) {
    check::Line line;
    check::emit(line.add(what).text(word));
    printUsage();
    rt::halt(2);
}

}  // namespace

extern "C" void velkorMain() {
    ProgramDir = programDirectory();
    rt::installFaultHandling();
    check::setUtf8Console(platform::consoleShowsUtf8());

    char commandLine[commandLineSize];
    platform::commandArguments(commandLine, sizeof commandLine);
    check::Options options;
    bool settingsGiven = false;
    const char* at = commandLine;
    ShortText word;
    while (nextCommandWord(at, word)) {
        if (word == ShortText("--help") || word == ShortText("/?") || word == ShortText("-?")) {
            printUsage();
            rt::halt(0);
        } else if (word == ShortText("--version") || word == ShortText("/V") || word == ShortText("/v")) {
            printTitle();
            rt::halt(0);
        } else if (word == ShortText("--areas")) {
            options.listAreas = true;
        } else if (word == ShortText("--unmatched")) {
            options.listUnmatched = true;
        } else if (word.length() > 1 && word[0] == '-') {
            badArguments("unknown option: ", word);
        } else if (settingsGiven) {
            badArguments("one settings file only; also given: ", word);
        } else {
            options.settingsFile = word;
            settingsGiven = true;
        }
    }
    if (!settingsGiven) options.settingsFile = ProgramDir + ShortText("Velkor.cfg");

    printTitle();
    check::Problems problems;
    check::SettingsOutcome outcome;
    check::checkSettings(options.settingsFile, outcome, problems);
    check::checkFiles(outcome.settings, options, problems);
    if (problems.count() == 0) {
        check::emit("Result: the run would do its work with no warning");
        rt::halt(0);
    }
    check::Line heading;
    check::emit(heading.add("Problems: ").number(static_cast<uint64_t>(problems.count())));
    problems.emitAll();
    rt::halt(1);
}
