// The run step readSettings: Velkor.cfg beside the program gives the five settings, or the run
// stops with exit code 1 after naming every problem. No platform code.
#include "settings/programsettings.h"

#include "settings/settingsreader.h"
#include "util/console.h"
#include "util/files.h"
#include "util/text.h"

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

void readSettings(ShortText& settingsPath, ProgramSettings& settings) {
    settingsPath = ProgramDir + ShortText("Velkor.cfg");
    Console::writeLine(ShortText("  parsing config: ") + settingsPath);

    SettingsReader* reader = SettingsReader::create();
    // The numbers returned here are the keys for hasValue and value further down.
    const int32_t fastechoCfg = reader->addKeyword("FastechoCfg");
    const int32_t logFile = reader->addKeyword("LogFile");
    const int32_t echolist = reader->addKeyword("Echolist");
    const int32_t forceDesc = reader->addKeyword("ForceDesc");
    const int32_t upcaseFirstDescChar = reader->addKeyword("UpcaseFirstDescChar");

    // A missing or unreadable file leaves every setting at its default.
    reader->readFile(settingsPath);

    // Checked before anything is copied, so a file with reader errors leaves settings untouched.
    if (reader->errorCount() > 0) {
        reader->errors().forEach(
            [&](const SettingsError& error) { Console::warning(errorMessage(error, settingsPath)); });
        stopWithCount(reader, reader->errorCount(), settingsPath);
    }

    // A keyword that was not given leaves its field as the caller passed it in.
    if (reader->hasValue(fastechoCfg)) settings.fastechoCfg = reader->value(fastechoCfg, 1);
    if (reader->hasValue(logFile)) settings.logFile = reader->value(logFile, 1);
    if (reader->hasValue(echolist)) settings.echolist = reader->value(echolist, 1);

    // Both switches are tried before stopping, so one run counts both: two unrecognised words give
    // a count of 2. An absent keyword is not an error.
    int32_t valueErrorCount = 0;
    if (reader->hasValue(forceDesc) && !parseBoolean(reader->value(forceDesc, 1), settings.forceDesc))
        ++valueErrorCount;
    if (reader->hasValue(upcaseFirstDescChar) &&
        !parseBoolean(reader->value(upcaseFirstDescChar, 1), settings.upcaseFirstDescChar))
        ++valueErrorCount;
    if (valueErrorCount > 0) stopWithCount(reader, valueErrorCount, settingsPath);

    SettingsReader::destroy(reader);
}
