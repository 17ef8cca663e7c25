// The run's answer to a request for help or its version: the banner and a few lines, on the
// console only, before anything is read. Freestanding.
#include "run/request.h"

#include "console/commandline.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "run/run.h"

namespace {

// The words are compared whole, so a help word with anything attached to it is not one. The usage
// text in printUsage lists the same words and has to change with them.
bool isHelpWord(const ShortText& word) {
    return word == ShortText("/?") || word == ShortText("-?") || word == ShortText("-h") ||
           word == ShortText("--help");
}

bool isVersionWord(const ShortText& word) {
    return word == ShortText("--version") || word == ShortText("/V") || word == ShortText("/v");
}

}  // namespace

// Gives help or version only for exactly one word that matches: "/?" gives help, while "/? now",
// an unknown word and an empty command line all give run.
Request requestOf(const char* arguments) {
    const char* at = arguments;
    ShortText word;
    // Each call moves the position on, so the second call below looks for a word behind this one.
    if (!nextCommandWord(at, word)) return Request::run;
    ShortText more;
    if (nextCommandWord(at, more)) return Request::run;  // more than one word: ignored
    if (isHelpWord(word)) return Request::help;
    if (isVersionWord(word)) return Request::version;
    return Request::run;
}

// No blank line goes first, unlike in printUsage, so the title is the whole output.
void printVersion() { Console::writeLine(bannerText()); }

void printUsage(const ShortText& settingsPath) {
    const ShortText name(platform::thisBuild().programName);
    // Seven blanks, as wide as "usage: ", so that the program names stand under each other.
    const ShortText blank("       ");
    Console::writeLine(ShortText("\r\n") + bannerText());
    Console::writeLine(ShortText("usage: ") + name + ShortText("            runs with the settings of its Velkor.cfg"));
    Console::writeLine(blank + name + ShortText(" /?         this text (also -?, -h, --help)"));
    Console::writeLine(blank + name + ShortText(" --version  the title line (also /V)"));
    Console::writeLine("Writes the descriptions of an echolist into the empty description fields of");
    Console::writeLine("fastecho.cfg (into every field with ForceDesc), after copying it to");
    Console::writeLine("fastecho.bak, while the tosser's busy flag febusy.0 is set. It reads no other");
    Console::writeLine("argument: everything is set in the Velkor.cfg beside the program, here");
    Console::writeLine(ShortText("  ") + settingsPath);
    // Skips the first seven characters of the program's name, which must have at least that many:
    // "velkor-abc" would give "velkor-check-abc".
    Console::writeLine(ShortText("Before a first run, velkor-check-") + ShortText(platform::thisBuild().programName + 7) +
                       ShortText(" says what a run would do and writes nothing."));
    Console::writeLine("Exit code: 0 the run went through; 1 errors in Velkor.cfg, nothing changed;");
    Console::writeLine("255 the run stopped (the reason is on the screen and in the log); any other:");
    Console::writeLine("a run-time error of that number, also written to _ERROR!_.DP$ in the root of");
    Console::writeLine("the program's drive.");
    Console::writeLine("The manual, velkor.txt, comes with the program.");
}
