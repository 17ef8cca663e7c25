// SettingsReader: reads keyword/value lines, follows INCLUDE depth first, records values and
// problems. No platform code; files through the TextFile helpers only.
#include "settings/settingsreader.h"

#include "files/files.h"
#include "files/textfile.h"
#include "text/text.h"

// Each level of an include chain keeps its file and line buffer on the heap, so that the
// recursion itself costs only a small frame per level, however long the chain.
struct SettingsReader::OpenFile {
    TextFile file{};
    ShortText line;
};

namespace {

// 0-based position of the first occurrence of pattern, or -1.
int32_t findText(const ShortText& text, const char* pattern, uint32_t patternLength) {
    if (text.length() < patternLength) return -1;
    for (uint32_t i = 0; i + patternLength <= text.length(); ++i)
        if (__builtin_memcmp(text.chars() + i, pattern, patternLength) == 0) return static_cast<int32_t>(i);
    return -1;
}

void cutAt(ShortText& text, const char* pattern, uint32_t patternLength) {
    const int32_t at = findText(text, pattern, patternLength);
    if (at >= 0) text.truncate(static_cast<uint32_t>(at));
}

}  // namespace

void TextList::appendText(const ShortText& text) { append(mem::create<HeapText>(text)); }

int32_t TextList::indexOfIgnoreCase(const ShortText& text) const {
    const ShortText sought = upcaseText(text);
    for (int32_t i = 0; i < count(); ++i)
        if (upcaseText(heapTextValue(at(i))) == sought) return i;
    return -1;
}

SettingsReader* SettingsReader::create() { return mem::create<SettingsReader>(); }

void SettingsReader::destroy(SettingsReader*& reader) { mem::destroy(reader); }

int32_t SettingsReader::addKeyword(const ShortText& name) {
    KeywordEntry* entry = mem::create<KeywordEntry>();
    entry->name.set(upcaseText(name));
    keywords_.append(entry);
    return keywords_.count();
}

bool SettingsReader::readFile(const ShortText& fileName) { return readFileAt(fileName, 0); }

void SettingsReader::addError(uint8_t kind, const ShortText& text, int32_t lineNumber, const ShortText& value) {
    SettingsError* error = mem::create<SettingsError>();
    error->lineNumber = lineNumber;
    error->text.set(text);
    error->kind = kind;
    error->fileIndex = currentFile_;
    error->value.set(value);
    errors_.append(error);
}

void SettingsReader::addPlace(int32_t keyword, int32_t lineNumber) {
    ValuePlace* place = mem::create<ValuePlace>();
    place->keyword = keyword;
    place->occurrence = keywords_.at(keyword - 1).values.count();
    place->fileIndex = currentFile_;
    place->lineNumber = lineNumber;
    places_.append(place);
}

bool SettingsReader::valuePlace(int32_t keyword, int32_t occurrence, int32_t& fileIndex, int32_t& lineNumber) const {
    const ValuePlace* place =
        places_.firstThat([&](const ValuePlace& p) { return p.keyword == keyword && p.occurrence == occurrence; });
    if (place == nullptr) return false;
    fileIndex = place->fileIndex;
    lineNumber = place->lineNumber;
    return true;
}

// Kept out of line so that its texts do not sit in every frame of the recursion.
__attribute__((noinline)) SettingsReader::OpenFile* SettingsReader::enterFile(const ShortText& fileName,
                                                                               int32_t includeLine, bool& skipped) {
    skipped = false;
    const ShortText path = fullPath(fileName);
    if (filesSeen_.indexOfIgnoreCase(path) != -1) {
        addError(SettingsError::cyclicInclude, path, includeLine, fileName);
        skipped = true;
        return nullptr;
    }
    // Recorded before the open: a file that cannot be opened is not tried again.
    filesSeen_.appendText(path);
    OpenFile* level = mem::create<OpenFile>();
    if (!openTextForRead(level->file, path)) {
        mem::destroy(level);
        return nullptr;
    }
    return level;
}

// Drops comments and blanks and acts on the keyword. True when the line is an include
// directive; line then holds the name to include.
__attribute__((noinline)) bool SettingsReader::takeLine(ShortText& line, int32_t lineNumber) {
    cutAt(line, ";", 1);
    cutAt(line, "//", 2);
    trimBlanks(line);
    if (line.empty()) return false;

    const ShortText keyword = upcaseText(extractWord(line, BlankChars, 1));
    const ShortText value = trimLeftBlanks(textAfterBlanks(line, 1));

    if (includeKeyword_.equals(keyword.chars(), keyword.length())) {
        line = value;
        return true;
    }
    int32_t number = 0;
    KeywordEntry* entry = keywords_.firstThat([&](const KeywordEntry& e) {
        ++number;
        return e.name.equals(keyword.chars(), keyword.length());
    });
    if (entry != nullptr) {
        entry->values.appendText(value);
        addPlace(number, lineNumber);
    } else {
        addError(SettingsError::unknownKeyword, keyword, lineNumber, value);
    }
    return false;
}

bool SettingsReader::readFileAt(const ShortText& fileName, int32_t includeLine) {
    bool skipped = false;
    OpenFile* level = enterFile(fileName, includeLine, skipped);
    if (level == nullptr) return skipped;
    const int32_t includingFile = currentFile_;
    currentFile_ = filesSeen_.count() - 1;

    bool readToEnd = true;
    int32_t lineNumber = 0;
    while (!textAtEnd(level->file)) {
        ++lineNumber;
        clearIoStatus();
        readTextLine(level->file, level->line);
        if (!ioStatusOk()) break;
        if (takeLine(level->line, lineNumber) && !readFileAt(level->line, lineNumber))
            addError(SettingsError::includeNotFound, level->line, lineNumber, level->line);
    }
    // textAtEnd reads ahead, so a failed read can also end the loop from there.
    if (!ioStatusOk()) readToEnd = false;
    // The sticky status would make the close do nothing and leave the file open; the
    // including file reads on after this one failed.
    clearIoStatus();
    closeText(level->file);
    clearIoStatus();
    mem::destroy(level);
    currentFile_ = includingFile;
    return readToEnd;
}

int32_t SettingsReader::valueCount(int32_t keyword) const {
    if (keyword < 1 || keyword > keywords_.count()) return 0;
    return keywords_.at(keyword - 1).values.count();
}

ShortText SettingsReader::value(int32_t keyword, int32_t occurrence) const {
    if (keyword < 1 || keyword > keywords_.count()) return ShortText();
    const TextList& values = keywords_.at(keyword - 1).values;
    if (occurrence < 1 || occurrence > values.count()) return ShortText();
    return heapTextValue(values.at(occurrence - 1));
}
