// Report lines of the companion programs: built piece by piece and written to standard output
// with CR LF, code page 866 text converted to UTF-8 when the console takes it. No platform code.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

namespace report {

// One report line: the program's own words are ASCII; texts from the sysop's files are code
// page 866 and are shown with their control codes as <CR>, <LF>, <TAB> or <xx>.
class Line {
public:
    // The characters live on the heap: a report can hold many lines at once, and velkor-dpmi's
    // stack is small.
    Line();
    ~Line();
    Line(const Line& other);
    Line& operator=(const Line& other);

    Line& add(const char* words);
    Line& text(const ShortText& text);           // a text from the files, as it stands
    Line& text(const char* chars, uint32_t count);
    Line& quoted(const ShortText& text);         // the same in double quotes
    Line& number(uint64_t value);
    Line& raw(const char* bytes, uint32_t count);  // bytes already in the console's form

    const char* chars() const { return chars_; }
    uint32_t length() const { return length_; }

private:
    void put(char c);

    friend void emit(Line& line);
    static constexpr uint32_t capacity = 1024;
    char* chars_;  // capacity + 2: room for the line end
    uint32_t length_ = 0;
};

// Writes a line; set once at start: whether bytes 80h-FFh go out as UTF-8.
void setUtf8Console(bool utf8);
void emit(Line& line);
void emit(const char* words);

}  // namespace report
