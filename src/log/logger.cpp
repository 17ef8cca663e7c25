// Logger: marked, dated and tagged lines into the log file, the bare text onto the console.
// No platform code: the file goes through TextFile, the console through Console.
#include "log/logger.h"

#include "console/console.h"
#include "files/files.h"
#include "runtime/memory.h"
#include "text/text.h"

namespace {

constexpr char warningMark = '?';
constexpr char fatalMark = '!';
constexpr char warningPrefix[] = "Warning: ";
constexpr char fatalPrefix[] = "Fatal: ";

// The log's file work starts from a clear I/O status, so that an unrelated failure still
// pending cannot swallow log lines, and it hands the status back as it found it, so that a
// failed log write never shows up as someone else's failure.
class IoStatusSaver {
public:
    IoStatusSaver() : saved_(ioStatus()) { clearIoStatus(); }
    ~IoStatusSaver() {
        clearIoStatus();
        setIoStatus(saved_);
    }
    IoStatusSaver(const IoStatusSaver&) = delete;
    IoStatusSaver& operator=(const IoStatusSaver&) = delete;

private:
    platform::Status saved_;
};

bool sameSecond(const platform::LocalDateTime& a, const platform::LocalDateTime& b) {
    return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
           a.month == b.month && a.year == b.year;
}

}  // namespace

Logger::Logger(const ShortText& fileName, const ShortText& tag, uint8_t flushMode)
    : fileName_(fileName), tag_(tag), flushMode_(flushMode), hasFile_(!fileName.empty()) {
    if (!hasFile_) return;
    {
        IoStatusSaver saver;
        // Made only when there is none: a log that exists but cannot be opened is kept as it is.
        if (openTextForAppend(logFile_, fileName) || createTextForAppend(logFile_, fileName)) {
            // Each run's block of lines begins with an empty line; it goes out with the next flush.
            writeLineEnd(logFile_);
            return;
        }
    }
    hasFile_ = false;
    warning(ShortText("Unable to create file \"") + fileName + ShortText("\""));
}

Logger::~Logger() { closeFile(); }

Logger* Logger::open(const ShortText& fileName, const ShortText& tag, uint8_t flushMode) {
    return mem::create<Logger>(fileName, tag, flushMode);
}

void Logger::close(Logger*& logger) { mem::destroy(logger); }

void Logger::fileLine(char mark, const char* prefix, uint32_t prefixLength, const ShortText& text) {
    if (!hasFile_) return;
    // Each line has its own reading of the clock; its text is made again only for a new second.
    const platform::LocalDateTime now = platform::localDateTime();
    if (!sameSecond(now, stampTime_)) {
        stamp_ = ShortText::ofChar(' ');
        stamp_ += dateTimeText(now);
        stamp_ += ' ';
        stamp_.append(tag_.chars(), tag_.length());
        stamp_ += ' ';
        stampTime_ = now;
    }
    // Everything before the line end is one ShortText, so the cut at 255 never takes the line end.
    ShortText line = ShortText::ofChar(mark);
    line += stamp_;
    line.append(prefix, prefixLength);
    line += text;
    IoStatusSaver saver;
    if (flushMode_ == 1) {
        writeLineAndFlush(logFile_, line);  // one write, however long the line
    } else {
        writeText(logFile_, line);
        writeLineEnd(logFile_);
    }
    sayWriteFailure();
}

void Logger::closeFile() {
    if (!hasFile_) return;
    hasFile_ = false;
    IoStatusSaver saver;
    closeText(logFile_);
    sayWriteFailure();
}

void Logger::sayWriteFailure() {
    if (ioStatusOk() || writeFailureSaid_) return;
    writeFailureSaid_ = true;
    Console::warning(ShortText("Unable to write to file \"") + fileName_.value() + ShortText("\""));
}

void Logger::write(const ShortText& text, char mark) {
    fileLine(mark, "", 0, text);
    if (sink_ != nullptr) {
        sink_(sinkContext_, text, false);
        return;
    }
    Console::writeLine(text);
}

void Logger::writeFileOnly(const ShortText& text, char mark) { fileLine(mark, "", 0, text); }

void Logger::warning(const ShortText& text) {
    fileLine(warningMark, warningPrefix, sizeof warningPrefix - 1, text);
    if (sink_ != nullptr) {
        sink_(sinkContext_, text, true);
        return;
    }
    Console::warning(text);
}

void Logger::fatal(const ShortText& text) {
    // Flushed like any other line, so that it too lands at the end in one piece.
    fileLine(fatalMark, fatalPrefix, sizeof fatalPrefix - 1, text);
    closeFile();
    Console::fatal(text);
}
