// One echolist line taken apart by the run's rules, where it stands: blanks trimmed at both
// ends, ";" a comment, a HOLD or DOWN in any case taken off the front, then fields at commas
// (a run of commas separates like one, commas in front of the first field are skipped). The
// scan of the run and velkor-list read their lines with these. Freestanding.
#pragma once

#include <cstdint>

#include "text/bytesearch.h"
#include "text/text.h"

struct EcholistLine {
    bool isArea = false;  // neither empty nor a comment
    bool warns = false;   // no comma in front of the tag: the run warns
    char status = 0;      // 'H' for HOLD, 'D' for DOWN, 0 for none
    uint32_t start = 0;   // behind the blanks and the status word
    uint32_t tagFirst = 0, tagLast = 0;
    uint32_t rest = 0;  // where the search for the description starts
    uint32_t end = 0;   // behind the last character that is not blank
};

namespace echolist {

// True when the four characters, upper-cased, are the status word.
inline bool isStatusWord(const char* chars, const char (&word)[5]) {
    for (uint32_t k = 0; k < 4; ++k)
        if (upcaseChar(chars[k]) != word[k]) return false;
    return true;
}

// The field that starts at or after i, as extractWord with the comma as the only delimiter
// finds it: commas in front of it are skipped, and it runs up to the next comma or end.
inline void nextField(const char* chars, uint32_t& i, uint32_t end, uint32_t& first, uint32_t& last) {
    while (i < end && chars[i] == ',') ++i;
    first = i;
    i += findByte(chars + i, end - i, ',');
    last = i;
}

// The line up to its tag: its status and where the tag begins, behind the commas in front of
// it; tagLast and rest are left for the caller to find.
inline void takeApartToTag(const char* chars, uint32_t length, EcholistLine& line) {
    uint32_t start = 0;
    uint32_t end = length;
    while (start < end && BlankChars.contains(chars[start])) ++start;
    while (end > start && BlankChars.contains(chars[end - 1])) --end;
    line.isArea = start != end && chars[start] != ';';
    line.status = 0;
    if (!line.isArea) return;
    // Most lines begin with their comma, and a comma begins neither word.
    if (chars[start] != ',' && end - start >= 4) {
        if (isStatusWord(chars + start, "HOLD")) {
            line.status = 'H';
        } else if (isStatusWord(chars + start, "DOWN")) {
            line.status = 'D';
        }
        if (line.status != 0) start += 4;
    }
    line.start = start;
    line.warns = start == end || chars[start] != ',';
    uint32_t i = start;
    while (i < end && chars[i] == ',') ++i;
    line.tagFirst = i;
    line.end = end;
}

// The line's status, tag field and where its description field is to be looked for.
inline void takeApart(const char* chars, uint32_t length, EcholistLine& line) {
    takeApartToTag(chars, length, line);
    if (!line.isArea) return;
    line.tagLast = line.tagFirst + findByte(chars + line.tagFirst, line.end - line.tagFirst, ',');
    line.rest = line.tagLast;
}

// The description field: the second one.
inline void descriptionField(const char* chars, const EcholistLine& line, uint32_t& first, uint32_t& last) {
    uint32_t i = line.rest;
    nextField(chars, i, line.end, first, last);
}

}  // namespace echolist
