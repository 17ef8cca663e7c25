// Logger: each report goes to the log file as a marked, dated and tagged line, and to the
// console as the bare text.
#pragma once

#include <cstdint>

#include "files/textfile.h"
#include "platform/platform.h"
#include "runtime/heaptext.h"
#include "runtime/shorttext.h"

class Logger {
public:
    // Opens the log file when the name is not empty, or creates it when there is none; each
    // line goes to the end of the file as it is when the line is written.
    static Logger* open(const ShortText& fileName, const ShortText& tag, uint8_t flushMode);
    // Closes the log file if there is one, and frees the object.
    static void close(Logger*& logger);

    void write(const ShortText& text, char mark);
    void writeFileOnly(const ShortText& text, char mark);
    void warning(const ShortText& text);
    [[noreturn]] void fatal(const ShortText& text);

    bool hasFile() const { return hasFile_; }

    // From here on the lines that write and warning would show on the console go to sink
    // instead: velkor-check runs the run's own steps and collects their warnings unshown.
    using ConsoleSink = void (*)(void* context, const ShortText& text, bool isWarning);
    void redirectConsole(ConsoleSink sink, void* context) {
        sink_ = sink;
        sinkContext_ = context;
    }

    // Made by open() through mem::create; the destructor closes the log file.
    Logger(const ShortText& fileName, const ShortText& tag, uint8_t flushMode);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    // One file line, when there is a file; in flush mode 1 it goes out at once, in one write.
    void fileLine(char mark, const char* prefix, uint32_t prefixLength, const ShortText& text);
    void closeFile();
    // Called while the log's own I/O status is in force: the first failed write or flush of a
    // run is said once on the console; the log itself cannot take it.
    void sayWriteFailure();

    HeapText fileName_;
    HeapText tag_;
    // " dd Mon yy hh:mm:ss TAG " of the second last read: made again only when the second moves.
    ShortText stamp_;
    platform::LocalDateTime stampTime_{};  // all zeros, month 0 too, before the first line
    TextFile logFile_;
    uint8_t flushMode_;
    bool hasFile_ = false;
    bool writeFailureSaid_ = false;
    ConsoleSink sink_ = nullptr;
    void* sinkContext_ = nullptr;
};
