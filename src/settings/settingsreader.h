// SettingsReader: keyword/value text files with ";" and "//" comments and INCLUDE directives.
// It records values and problems; it prints nothing and stops nothing.
#pragma once

#include <cstdint>

#include "runtime/heaptext.h"
#include "runtime/itemlist.h"
#include "runtime/shorttext.h"

class TextList : public ItemList<HeapText> {
public:
    TextList(int32_t initialCapacity, int32_t growthStep) : ItemList<HeapText>(initialCapacity, growthStep) {}
    void appendText(const ShortText& text);
    int32_t indexOfIgnoreCase(const ShortText& text) const;
};

struct KeywordEntry {
    HeapText name;
    TextList values{1, 1};
};

using KeywordTable = ItemList<KeywordEntry>;

struct SettingsError {
    enum Kind : uint8_t { unknownKeyword = 1, includeNotFound = 2, cyclicInclude = 3 };
    int32_t lineNumber;
    HeapText text;
    uint8_t kind;
    int32_t fileIndex;  // into filesSeen: the file that held the line
    HeapText value;     // the value on that line as written (for an INCLUDE, the name given)
};

// Where one value was read: the file (an index into filesSeen) and its line.
struct ValuePlace {
    int32_t keyword;
    int32_t occurrence;
    int32_t fileIndex;
    int32_t lineNumber;
};

class SettingsReader {
public:
    static SettingsReader* create();
    static void destroy(SettingsReader*& reader);

    int32_t addKeyword(const ShortText& name);
    bool readFile(const ShortText& fileName);

    int32_t valueCount(int32_t keyword) const;
    bool hasValue(int32_t keyword) const { return valueCount(keyword) > 0; }
    ShortText value(int32_t keyword, int32_t occurrence) const;
    int32_t errorCount() const { return errors_.count(); }
    const ItemList<SettingsError>& errors() const { return errors_; }
    const TextList& filesSeen() const { return filesSeen_; }
    // The file and line of a value; false when there is no such value.
    bool valuePlace(int32_t keyword, int32_t occurrence, int32_t& fileIndex, int32_t& lineNumber) const;

    SettingsReader() = default;

private:
    struct OpenFile;  // one level of the include chain, kept on the heap

    bool readFileAt(const ShortText& fileName, int32_t includeLine);
    OpenFile* enterFile(const ShortText& fileName, int32_t includeLine, bool& skipped);
    bool takeLine(ShortText& line, int32_t lineNumber);
    void addError(uint8_t kind, const ShortText& text, int32_t lineNumber, const ShortText& value);
    void addPlace(int32_t keyword, int32_t lineNumber);

    KeywordTable keywords_{16, 16};
    ItemList<SettingsError> errors_{16, 16};
    HeapText includeKeyword_{ShortText("INCLUDE")};
    TextList filesSeen_{1, 1};
    ItemList<ValuePlace> places_{16, 16};
    int32_t currentFile_ = -1;  // the file being read, into filesSeen
};
