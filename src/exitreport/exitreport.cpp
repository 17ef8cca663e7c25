// ExitReport: an end-of-run handler that reports a pending run-time error on the console and
// in "_error!_.dp$" at the root of the program's drive. No platform code beyond the program's
// own path.
#include "exitreport/exitreport.h"

#include "console/console.h"
#include "files/files.h"
#include "files/textfile.h"
#include "platform/platform.h"
#include "runtime/runerror.h"
#include "text/text.h"

namespace {

constexpr const char* errorFileBaseName = "_error!_.dp$";

// Turned off when the file can be neither appended to nor created, so the later steps of report
// leave it alone.
constinit bool writeErrorFile = true;
// The handler that was set before install; report puts it back when it is done.
constinit rt::ExitHandler savedHandler = nullptr;
// Kept off the stack: the report may run after a stack overflow.
constinit TextFile errorFile{};
// Filled by report before the file is opened; the warnings and the closing message then use it.
constinit ShortText errorFileName{};

// Both ends of the range belong to the class.
struct ErrorClass {
    int32_t first;
    int32_t last;
    const char* prefix;
};

// The ranges do not overlap, so at most one class fits a number. Numbers in the gaps, such as 19
// or 149, belong to none.
constexpr ErrorClass errorClasses[] = {
    {1, 18, "DOS ERROR: "},
    {100, 106, "I/O ERROR: "},
    {150, 162, "CRITICAL ERROR: "},
    {200, 216, "CRITICAL ERROR: "},
};

struct ErrorMessage {
    int32_t number;
    const char* text;
};

// Not every number inside a class has an entry: 7 lies in 1 to 18 but is not listed, so it gets
// the general text from classify.
constexpr ErrorMessage errorMessages[] = {
    {1, "Invalid function number."},
    {2, "File not found."},
    {3, "Path not found."},
    {4, "Too many open files."},
    {5, "File access denied."},
    {6, "Invalid file handle."},
    {12, "Invalid file access code."},
    {15, "Invalid drive number."},
    {16, "Cannot remove current directory."},
    {17, "Cannot rename across drives."},
    {18, "No more files."},
    {100, "Disk read error."},
    {101, "Disk write error."},
    {102, "File not assigned."},
    {103, "File not open."},
    {104, "File not open for input."},
    {105, "File not open for output."},
    {106, "Invalid numeric format."},
    {150, "Disk is write-protected."},
    {151, "Unknown unit."},
    {152, "Drive not ready."},
    {153, "Unknown command."},
    {154, "CRC error in data."},
    {155, "Bad drive request structure length."},
    {156, "Disk seek error."},
    {157, "Unknown media type."},
    {158, "Sector not found."},
    {159, "Printer out of paper."},
    {160, "Device write fault."},
    {161, "Device read fault."},
    {162, "Hardware failure."},
    {200, "Division by zero."},
    {201, "Range check error."},
    {202, "Stack overflow error."},
    {203, "Heap overflow error."},
    {204, "Invalid pointer operation."},
    {205, "Floating point overflow."},
    {206, "Floating point underflow."},
    {207, "Invalid floating point operation."},
    {208, "Overlay manager not installed."},
    {209, "Overlay file read error."},
    {210, "Object not initialized."},
    {211, "Call to abstract method."},
    {212, "Stream registration error."},
    {213, "Collection index out of range."},
    {214, "Collection overflow error."},
    {215, "Arithmetic overflow error."},
    {216, "General Protection fault."},
};

// The drive letter of the program's own path, then ":\", then the file name.
ShortText errorFilePath() {
    char path[ShortText::maxLength + 1];
    platform::programPath(path, sizeof path);
    ShortText result;
    // Only the first character of the path is used. An empty path leaves the result starting with
    // the colon.
    if (path[0] != 0) result += path[0];
    result += ShortText(":\\");
    result += ShortText(errorFileBaseName);
    return result;
}

// The buffer holds the lines until a flush, so a write failure shows only after one.
void checkWritten() {
    flushText(errorFile);
    // A failure only warns: writeErrorFile stays on, so report still tries its second part.
    if (!ioStatusOk()) Console::warning(ShortText("Unable to write to ") + errorFileName);
}

// A failed write leaves the status set, and a close would then do nothing.
void closeErrorFile() {
    clearIoStatus();
    closeText(errorFile);
    // Cleared again so that a failed close leaves no status behind for later file work.
    clearIoStatus();
}

void report() {
    rt::PendingError& error = rt::pending();
    if (error.errorAddress != 0) {
        const ShortText line1 = ShortText("Error number ") + padLeft(intToText(error.exitCode), '0', 3) +
                                ShortText(" at ") + hexLongText(error.errorAddress);
        Console::writeLine(line1);

        if (writeErrorFile) {
            errorFileName = errorFilePath();
            // Made only when it is not there: one that is there but does not open keeps its lines.
            if (!openTextForAppend(errorFile, errorFileName) && !createTextForAppend(errorFile, errorFileName)) {
                Console::warning(ShortText("Unable to create ") + errorFileName);
                writeErrorFile = false;
            } else {
                clearIoStatus();
                writeText(errorFile, ShortText("----- ") + dateTimeText() + ShortText(" -----"));
                writeLineEnd(errorFile);
                writeText(errorFile, line1);
                writeLineEnd(errorFile);
                checkWritten();
            }
        }

        const char* prefix = nullptr;
        const char* message = nullptr;
        if (!ExitReport::classify(error.exitCode, prefix, message)) {
            // Left for the language support layer's own line after the chain.
            if (writeErrorFile) closeErrorFile();
        } else {
            const ShortText line2 = ShortText(prefix) + ShortText(message);
            Console::writeLine(line2);
            if (writeErrorFile) {
                clearIoStatus();
                writeText(errorFile, line2);
                writeLineEnd(errorFile);
                writeText(errorFile, "-----");
                writeLineEnd(errorFile);
                checkWritten();
                closeErrorFile();
                Console::writeLine(ShortText("\r\nError info was also copied into file ") + errorFileName);
            }
            error.errorAddress = 0;
        }
    }
    rt::setExitHandler(savedHandler);
}

}  // namespace

namespace ExitReport {

// Call it once: a second call would save report itself as the earlier handler and lose the real
// one. The old handler has to be read before it is replaced.
void install() {
    savedHandler = rt::exitHandler();
    rt::setExitHandler(report);
}

// On false both outputs are left as they were, so callers must test the result first. On true they
// point to constant texts that need no freeing.
bool classify(int32_t errorNumber, const char*& classPrefix, const char*& message) {
    for (const ErrorClass& c : errorClasses) {
        if (errorNumber < c.first || errorNumber > c.last) continue;
        classPrefix = c.prefix;
        // Set before the search so a number without an entry still has a text: 7 gives "DOS ERROR:
        // " and "Unknown Error."
        message = "Unknown Error.";
        for (const ErrorMessage& m : errorMessages)
            if (m.number == errorNumber) message = m.text;
        return true;
    }
    return false;
}

}  // namespace ExitReport
