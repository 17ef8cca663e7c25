// Lines of the comma and the .NA form. Freestanding.
#include "echolist/listform.h"

#include "echolist/echolistline.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// DOS editors end a file with Ctrl-Z, which is no character of the list.
constexpr char endOfFileMark = 0x1A;

constexpr uint64_t eachByte = 0x0101010101010101ull;
constexpr uint64_t highBits = 0x8080808080808080ull;

// A tab is no control character here, but it does stop the fast loop, so the byte loop has the
// last word.
bool holdsControl(const char* chars, uint32_t first, uint32_t last) {
    uint32_t i = first;
    // Eight at a time, until a word holds a byte below 20h or a 7Fh (a tab, mostly): only
    // bytes below 80h can set a word's mark, and a mark is never missed.
    while (i + 8 <= last) {
        uint64_t word;
        // Copied rather than read through a pointer, since chars + i need not be aligned for a
        // 64-bit read.
        __builtin_memcpy(&word, chars + i, sizeof word);
        const uint64_t del = word ^ (eachByte * 0x7F);
        // Less 20h, a byte such as 09h becomes E9h and its high bit marks it; 41h becomes 21h and
        // does not, and ~word drops bytes from 80h up. A 7Fh turns to 0 in del, and less 1 it
        // borrows into its high bit.
        if ((((word - eachByte * 0x20) & ~word) | ((del - eachByte) & ~del)) & highBits) break;
        i += 8;
    }
    // Takes over at the word that was marked, or at the last few bytes, and goes on to the end
    // without returning to whole words.
    for (; i < last; ++i) {
        const auto c = static_cast<uint8_t>(chars[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    }
    return false;
}

bool holdsBlank(const char* chars, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i)
        if (isBlank(chars[i])) return true;
    return false;
}

void trim(const char* chars, uint32_t length, uint32_t& start, uint32_t& end) {
    start = 0;
    end = length;
    while (start < end && isBlank(chars[start])) ++start;
    while (end > start && isBlank(chars[end - 1])) --end;
    // Only a Ctrl-Z standing alone makes the line empty. Behind other text it stays, and
    // holdsControl then finds it.
    if (end == start + 1 && chars[start] == endOfFileMark) end = start;
}

}  // namespace

const char* listFormName(ListForm form) {
    if (form == ListForm::comma) return "comma";
    if (form == ListForm::na) return ".NA";
    return "none";
}

const char* misfitText(Misfit why) {
    switch (why) {
    case Misfit::none: return "";
    case Misfit::control: return "holds a control character";
    case Misfit::noComma: return "has no comma";
    case Misfit::emptyTag: return "has no tag";
    case Misfit::blankInTag: return "has a blank in its tag";
    case Misfit::notATag: return "does not begin with an echo tag";
    case Misfit::fileArea: return "is a file area's line";
    }
    return "";
}

namespace {

// control is 1 or 0 when the caller has already searched the line, and -1 when the search is still
// to be done here. An empty line leaves line as a fresh ListLine.
void readComma(const char* chars, uint32_t length, int control, ListLine& line) {
    line = ListLine();
    uint32_t start = 0, end = 0;
    trim(chars, length, start, end);
    if (start == end) return;
    EcholistLine fields;
    echolist::takeApart(chars, length, fields);
    if (!fields.isArea) {
        line.kind = LineKind::comment;
        return;
    }
    // Taken as a misfit until every test is passed, with status and tag filled in first, so that a
    // misfit carries them too.
    line.kind = LineKind::misfit;
    line.status = fields.status;
    line.tagFirst = fields.tagFirst;
    line.tagLast = fields.tagLast;
    if (control < 0) control = holdsControl(chars, fields.start, fields.end) ? 1 : 0;
    // The first reason that fits is the one given. A blank in the tag is put down to the missing
    // comma when the line has none: "Some words" gives noComma, ",Some words" gives blankInTag.
    if (control != 0) {
        line.why = Misfit::control;
    } else if (fields.tagFirst == fields.tagLast) {
        line.why = Misfit::emptyTag;
    } else if (holdsBlank(chars, fields.tagFirst, fields.tagLast)) {
        // The run takes such a tag as it stands, and no area has a name with a blank.
        line.why = fields.warns && fields.tagLast == fields.end ? Misfit::noComma : Misfit::blankInTag;
    } else if (fields.warns && fields.tagLast == fields.end) {
        // One word and no comma at all: nothing says that it is a comma line.
        line.why = Misfit::noComma;
    } else {
        // One comma on either side of the tag is enough. "TAG,Text" has its tag at 0 to 3 and its
        // description at 4 to 8; ",TAG" is an entry with an empty description.
        line.kind = LineKind::entry;
        echolist::descriptionField(chars, fields, line.descriptionFirst, line.descriptionLast);
    }
}

void readNa(const char* chars, uint32_t length, int control, ListLine& line) {
    line = ListLine();
    uint32_t start = 0, end = 0;
    trim(chars, length, start, end);
    if (start == end) return;
    if (chars[start] == ';' || chars[start] == '%') {
        line.kind = LineKind::comment;
        return;
    }
    // As in readComma, a misfit until the end, with the first word kept as its tag.
    line.kind = LineKind::misfit;
    uint32_t wordEnd = start;
    while (wordEnd < end && !isBlank(chars[wordEnd])) ++wordEnd;
    line.tagFirst = start;
    line.tagLast = wordEnd;
    if (control < 0) control = holdsControl(chars, start, end) ? 1 : 0;
    if (control != 0) {
        line.why = Misfit::control;
        return;
    }
    for (uint32_t i = start; i < wordEnd; ++i) {
        const auto c = static_cast<uint8_t>(chars[i]);
        // Tags must be printable ASCII without small letters or commas. This turns away prose, as
        // "Hello" fails at its e, and also comma lines, so that ",TAG" or "TAG,Text" does not
        // count for both forms.
        if (c < 0x21 || c > 0x7E || c == ',' || (c >= 'a' && c <= 'z')) {
            line.why = Misfit::notATag;
            return;
        }
    }
    if (wordEnd - start == 4 && upcaseChar(chars[start]) == 'A' && upcaseChar(chars[start + 1]) == 'R' &&
        upcaseChar(chars[start + 2]) == 'E' && upcaseChar(chars[start + 3]) == 'A') {
        // Only the whole word matches: AREA51 is still a tag.
        line.why = Misfit::fileArea;
        return;
    }
    line.kind = LineKind::entry;
    uint32_t first = wordEnd;
    while (first < end && isBlank(chars[first])) ++first;
    // In "NET.TALK  Chat, all" the description starts at 10 and the comma stands at 14, so "Chat"
    // is kept and descriptionCutAtComma is set. Without a comma, findByte has to give the full
    // length, which makes last equal to end.
    uint32_t last = first + findByte(chars + first, end - first, ',');
    line.descriptionCutAtComma = last < end;
    while (last > first && isBlank(chars[last - 1])) --last;
    line.descriptionFirst = first;
    line.descriptionLast = last;
}

}  // namespace

void readCommaLine(const char* chars, uint32_t length, ListLine& line) { readComma(chars, length, -1, line); }
void readNaLine(const char* chars, uint32_t length, ListLine& line) { readNa(chars, length, -1, line); }

// Reads the line in both forms for the tally, but hands back in line only the reading for form;
// none is treated as comma. True means that neither form could take the line.
bool tallyLine(const char* chars, uint32_t length, FormTally& tally, ListForm form, ListLine& line) {
    ListLine other;
    ListLine& comma = form == ListForm::na ? other : line;
    ListLine& na = form == ListForm::na ? line : other;
    // Blanks and status words are no control characters: both forms see the same answer.
    const int control = holdsControl(chars, 0, length) ? 1 : 0;
    readComma(chars, length, control, comma);
    readNa(chars, length, control, na);
    // Empty lines and comments count for neither form, so a long heading of comments does not
    // weigh on the decision.
    if (comma.kind == LineKind::entry || comma.kind == LineKind::misfit) ++tally.commaAreaLines;
    if (comma.kind == LineKind::entry) ++tally.commaEntries;
    if (na.kind == LineKind::entry || na.kind == LineKind::misfit) ++tally.naAreaLines;
    if (na.kind == LineKind::entry) ++tally.naEntries;
    return comma.kind == LineKind::misfit && na.kind == LineKind::misfit;
}

bool tallyLine(const char* chars, uint32_t length, FormTally& tally) {
    ListLine line;
    return tallyLine(chars, length, tally, ListForm::comma, line);
}

ListForm decideForm(const FormTally& tally) {
    // A tie goes to the comma form.
    const bool comma = tally.commaEntries >= tally.naEntries;
    const uint32_t entries = comma ? tally.commaEntries : tally.naEntries;
    const uint32_t areaLines = comma ? tally.commaAreaLines : tally.naAreaLines;
    // Also catches a list without area lines, which would pass the next test, as 0 is not more
    // than 0.
    if (entries == 0) return ListForm::none;
    // More than a tenth of misfits rules the form out: of 50 area lines, 45 entries pass (5 * 10 =
    // 50) and 44 do not (60). The difference cannot go below zero, since tallyLine counts an entry
    // as an area line too, and the 64-bit product cannot overflow.
    if (static_cast<uint64_t>(areaLines - entries) * 10 > areaLines) return ListForm::none;
    return comma ? ListForm::comma : ListForm::na;
}
