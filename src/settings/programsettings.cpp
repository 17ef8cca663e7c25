// The run step readSettings: Velkor.cfg beside the program gives the five settings, or the run
// stops with exit code 1 after naming every problem. No platform code.
#include "settings/programsettings.h"

#include "console/console.h"
#include "files/files.h"
#include "settings/settingsreader.h"
#include "text/text.h"

namespace {

// Turns the settings file into ProgramSettings, or ends the run. readSettings registers the
// keywords, lets the reader parse the file, and reports the reader's errors before it copies any
// value. Only then are the given values taken over and the two switches parsed, with stopWithCount
// as the shared way out for both kinds of error.
ShortText errorMessage(const SettingsError& error, const ShortText& settingsPath) {
    const ShortText text = heapTextValue(error.text);
    switch (error.kind) {
        case SettingsError::unknownKeyword:
            // Always the top-level file: a record does not say which file held the line.
            return ShortText("[") + settingsPath + ShortText(", line ") + intToText(error.lineNumber) +
                   ShortText("]: unknown keyword \"") + text + ShortText("\"");
        case SettingsError::includeNotFound:
            return ShortText("Include config-file (") + text + ShortText(") not found");
        default:
            return ShortText("Cyclic included config-file ") + text;
    }
}

// The reader is destroyed first because failWithCode does not come back. The count is passed by
// value, so it outlives the reader it was taken from.
[[noreturn]] void stopWithCount(SettingsReader*& reader, int32_t count, const ShortText& settingsPath) {
    SettingsReader::destroy(reader);
    Console::failWithCode(intToText(count) + ShortText(" error(s) were found in ") + settingsPath, 1);
}

// A full path as the platforms look it up: case-blind, and without the dots and blanks that
// end its last name ("fastecho.cfg." is fastecho.cfg), which the program's full path keeps.
ShortText lookupForm(const ShortText& full) {
    ShortText name = upcaseText(full);
    uint32_t end = name.length();
    while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' ')) --end;
    const char before = end > 0 ? name[end - 1] : '\\';
    if (before != '\\' && before != '/' && before != ':') name.setLength(end);
    return name;
}

}  // namespace

// Accepts YES, ON, NO and OFF in either case, working on an upper-cased copy. For any other word
// the result is false and setting keeps its old value.
bool parseBoolean(const ShortText& value, bool& setting) {
    ShortText word = value;
    upcaseInPlace(word);
    if (word == ShortText("YES") || word == ShortText("ON")) {
        setting = true;
        return true;
    }
    if (word == ShortText("NO") || word == ShortText("OFF")) {
        setting = false;
        return true;
    }
    return false;
}

bool logFileNamesKeptFile(const ProgramSettings& settings, const TextList& settingsFiles, const char*& what,
                          ShortText& path) {
    if (settings.logFile.empty()) return false;
    const ShortText log = lookupForm(fullPath(settings.logFile));
    const auto names = [&](const ShortText& kept, const char* kind) {
        if (lookupForm(kept) != log) return false;
        what = kind;
        path = kept;
        return true;
    };
    // An empty FastechoCfg names no file: the run stops at its reserve copy.
    if (!settings.fastechoCfg.empty() &&
        (names(fullPath(settings.fastechoCfg), "the file of FastechoCfg") ||
         names(fullPath(pathBeside(settings.fastechoCfg, "fastecho.bak")), "the reserve copy")))
        return true;
    for (int32_t i = 0; i < settingsFiles.count(); ++i)
        if (names(heapTextValue(settingsFiles.at(i)), "the settings file")) return true;
    return false;
}

void readSettings(ShortText& settingsPath, ProgramSettings& settings) {
    settingsPath = ProgramDir + ShortText("Velkor.cfg");
    Console::writeLine(ShortText("  parsing config: ") + settingsPath);

    SettingsReader* reader = SettingsReader::create();
    const int32_t fastechoCfg = reader->addKeyword(settingsKeywords[0]);
    const int32_t logFile = reader->addKeyword(settingsKeywords[1]);
    const int32_t echolist = reader->addKeyword(settingsKeywords[2]);
    const int32_t forceDesc = reader->addKeyword(settingsKeywords[3]);
    const int32_t upcaseFirstDescChar = reader->addKeyword(settingsKeywords[4]);

    // A missing or unreadable file leaves every setting at its default.
    reader->readFile(settingsPath);

    if (reader->errorCount() > 0) {
        reader->errors().forEach(
            [&](const SettingsError& error) { Console::warning(errorMessage(error, settingsPath)); });
        stopWithCount(reader, reader->errorCount(), settingsPath);
    }

    if (reader->hasValue(fastechoCfg)) settings.fastechoCfg = reader->value(fastechoCfg, 1);
    if (reader->hasValue(logFile)) settings.logFile = reader->value(logFile, 1);
    if (reader->hasValue(echolist)) settings.echolist = reader->value(echolist, 1);

    int32_t valueErrorCount = 0;
    if (reader->hasValue(forceDesc) && !parseBoolean(reader->value(forceDesc, 1), settings.forceDesc))
        ++valueErrorCount;
    if (reader->hasValue(upcaseFirstDescChar) &&
        !parseBoolean(reader->value(upcaseFirstDescChar, 1), settings.upcaseFirstDescChar))
        ++valueErrorCount;
    // The log is appended to: named so, a file the run keeps would take its lines. Said before
    // the log or the reserve copy is made, and counted with the switches.
    const char* kept = nullptr;
    ShortText keptPath;
    if (logFileNamesKeptFile(settings, reader->filesSeen(), kept, keptPath)) {
        Console::warning(ShortText("LogFile \"") + settings.logFile + ShortText("\" names ") + ShortText(kept) +
                         ShortText(" \"") + keptPath + ShortText("\""));
        ++valueErrorCount;
    }
    if (valueErrorCount > 0) stopWithCount(reader, valueErrorCount, settingsPath);

    SettingsReader::destroy(reader);
}
