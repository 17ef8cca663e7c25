// The two forms of echolist a sysop meets: the run's comma form ("[Hold|Down],TAG,Description",
// read by the run's own rules) and the .NA form ("TAG<blanks>Description", ";" and "%" comment
// lines). What one line holds under each, and which form a whole list has. Freestanding.
#pragma once

#include <cstdint>

enum class ListForm : uint8_t { none, comma, na };

const char* listFormName(ListForm form);  // "comma", ".NA"

enum class LineKind : uint8_t { blank, comment, entry, misfit };

// Why a line fits no entry of a form.
enum class Misfit : uint8_t {
    none,
    control,       // a control character other than a tab
    noComma,       // comma form: no comma in front of the tag, none behind it either
    emptyTag,      // comma form: no tag field
    blankInTag,    // comma form: a tag with a blank in it
    notATag,       // .NA form: the first word is not an echo tag (lower case, a comma, 8-bit)
    fileArea,      // .NA form: an "Area" line of a file-area list
};
const char* misfitText(Misfit why);

struct ListLine {
    LineKind kind = LineKind::blank;
    Misfit why = Misfit::none;
    char status = 0;  // comma form: 'H', 'D' or 0
    uint32_t tagFirst = 0, tagLast = 0;
    uint32_t descriptionFirst = 0, descriptionLast = 0;
    bool descriptionCutAtComma = false;  // .NA form: the run's form ends a description at a comma
};

void readCommaLine(const char* chars, uint32_t length, ListLine& line);
void readNaLine(const char* chars, uint32_t length, ListLine& line);
inline void readListLine(ListForm form, const char* chars, uint32_t length, ListLine& line) {
    if (form == ListForm::na) {
        readNaLine(chars, length, line);
    } else {
        readCommaLine(chars, length, line);
    }
}

// The lines of one list counted under both forms; lines that are neither blank nor a comment
// are its area lines.
struct FormTally {
    uint32_t commaAreaLines = 0, commaEntries = 0;
    uint32_t naAreaLines = 0, naEntries = 0;
};

// Counts the line; true when it fits neither form.
bool tallyLine(const char* chars, uint32_t length, FormTally& tally);
// The same, and the line as that form reads it.
bool tallyLine(const char* chars, uint32_t length, FormTally& tally, ListForm form, ListLine& line);

// The form most area lines fit, when at most one in ten fits it not; none otherwise.
ListForm decideForm(const FormTally& tally);
