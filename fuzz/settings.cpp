// Fuzz target: the settings reader over a set of files made from one input. The input is cut
// at "\n###\n" into at most eight parts, written as the files f0 to f7 (missing parts as empty
// files); f0 is read, and INCLUDE lines name the others (or anything else). Values, errors and
// the files seen must be exactly those of a model of the reader's rules. An include that
// reaches outside the working directory is not followed: such an input is skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "fuzzsupport.h"
#include "runtime/memory.h"
#include "settings/settingsreader.h"
#include "text/text.h"

namespace {

constexpr size_t fileCount = 8;
const char* const keywordNames[] = {"FastechoCfg", "LogFile", "Echolist", "ForceDesc", "UpcaseFirstDescChar",
                                    "logfile", "Include"};
constexpr size_t keywordCount = sizeof keywordNames / sizeof keywordNames[0];

std::string upcased(const std::string& text) { return fuzz::str(upcaseText(fuzz::shortText(text))); }

struct Error {
    int kind;
    int32_t line;
    std::string text;
    bool operator==(const Error&) const = default;
};

struct Outcome {
    std::vector<std::vector<std::string>> values = std::vector<std::vector<std::string>>(keywordCount);
    std::vector<Error> errors;
    std::vector<std::string> filesSeen;
};

struct OutsideWorkDir {};

class Model {
public:
    explicit Model(const std::vector<std::string>& files) : files_(files) {}

    // False when the reading reached outside the working directory.
    bool read(const std::string& name) {
        outside_ = false;
        readFile(name, 0);
        return !outside_;
    }
    Outcome outcome;

private:
    // The file a full path opens: its index, -1 for none, or outside_ set.
    int fileOf(const std::string& path) {
        const std::string name = path.substr(0, path.find('\0'));
        const std::string dir = upcased(fuzz::dosWorkDir());
        const std::string upper = upcased(name);
        if (name.find("..") != std::string::npos || upper.compare(0, dir.size(), dir) != 0 ||
            (upper.size() > dir.size() && upper[dir.size()] != '\\')) {
            outside_ = true;
            return -1;
        }
        // A name that ends in a separator names a directory. The host skips "." components and
        // drops trailing dots and blanks of the last one.
        if (upper.back() == '\\') return -1;
        // How the host reads a component ending in a dot or blank that is not the last one
        // ("f4.\.") is its own affair: such an input is skipped, not modelled.
        const std::string rest = upper.substr(dir.size()) + "\\";
        for (size_t at = rest.find('\\', 1); at != std::string::npos; at = rest.find('\\', at + 1)) {
            const size_t start = rest.rfind('\\', at - 1);
            const std::string c = rest.substr(start + 1, at - start - 1);
            if (at + 1 < rest.size() && c != "." && !c.empty() && (c.back() == '.' || c.back() == ' ')) {
                outside_ = true;
                return -1;
            }
        }
        std::vector<std::string> components;
        for (const std::string& c : fuzz::splitParts(upper.substr(dir.size()), "\\", upper.size() + 1))
            if (!c.empty() && c != ".") components.push_back(c);
        if (components.size() != 1) return -1;
        std::string last = components[0];
        while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
        for (size_t k = 0; k < fileCount; ++k)
            if (last == "F" + std::to_string(k)) return static_cast<int>(k);
        return -1;
    }

    bool readFile(const std::string& name, int32_t includeLine) {
        if (outside_) return true;
        const std::string path = fuzz::str(fullPath(fuzz::shortText(name)));
        for (const std::string& seen : outcome.filesSeen)
            if (upcased(seen) == upcased(path)) {
                outcome.errors.push_back({SettingsError::cyclicInclude, includeLine, path});
                return true;
            }
        outcome.filesSeen.push_back(path);
        const int file = fileOf(path);
        if (file < 0) return false;
        size_t stoppedAt = 0;
        int32_t lineNumber = 0;
        for (const fuzz::LinePiece& piece : fuzz::settingsPieces(files_[static_cast<size_t>(file)], stoppedAt)) {
            ++lineNumber;
            std::string line = piece.text.substr(0, ShortText::maxLength);
            line = line.substr(0, line.find(';'));
            line = line.substr(0, line.find("//"));
            const size_t first = line.find_first_not_of("\t ");
            if (first == std::string::npos) continue;
            line = line.substr(first, line.find_last_not_of("\t ") - first + 1);
            const size_t blank = line.find_first_of("\t ");
            const std::string keyword = upcased(line.substr(0, blank));
            std::string value;
            if (blank != std::string::npos) {
                value = line.substr(blank + 1);
                value.erase(0, value.find_first_not_of("\t "));
            }
            if (keyword == "INCLUDE") {
                if (!readFile(value, lineNumber)) outcome.errors.push_back({SettingsError::includeNotFound, lineNumber, value});
                if (outside_) return true;
                continue;
            }
            size_t k = 0;
            while (k < keywordCount && upcased(keywordNames[k]) != keyword) ++k;
            if (k < keywordCount)
                outcome.values[k].push_back(value);
            else
                outcome.errors.push_back({SettingsError::unknownKeyword, lineNumber, keyword});
        }
        return true;
    }

    const std::vector<std::string>& files_;
    bool outside_ = false;
};

std::vector<std::string> errorLines(const std::vector<Error>& errors) {
    std::vector<std::string> lines;
    for (const Error& e : errors)
        lines.push_back("kind " + std::to_string(e.kind) + " line " + std::to_string(e.line) + " " + fuzz::show(e.text));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> files =
        fuzz::splitParts(std::string(reinterpret_cast<const char*>(data), size), "\n###\n", fileCount);
    files.resize(fileCount);
    for (size_t k = 0; k < fileCount; ++k) fuzz::writeFile("f" + std::to_string(k), files[k]);

    Model model(files);
    if (!model.read("f0")) return 0;

    const uint32_t before = mem::bytesInUse();
    SettingsReader* reader = SettingsReader::create();
    for (size_t k = 0; k < keywordCount; ++k)
        FUZZ_CHECK_EQ(static_cast<long long>(k + 1), static_cast<long long>(reader->addKeyword(keywordNames[k])),
                      "keyword number");
    FUZZ_CHECK(reader->readFile("f0"), "f0 is read to its end");

    for (size_t k = 0; k < keywordCount; ++k) {
        const int32_t number = static_cast<int32_t>(k + 1);
        std::vector<std::string> got;
        for (int32_t n = 1; n <= reader->valueCount(number); ++n) got.push_back(fuzz::str(reader->value(number, n)));
        FUZZ_CHECK_EQ(model.outcome.values[k], got, std::string("values of ") + keywordNames[k]);
        FUZZ_CHECK(reader->value(number, reader->valueCount(number) + 1).empty(), "value past the last occurrence");
    }
    std::vector<Error> errors;
    reader->errors().forEach([&](const SettingsError& e) {
        errors.push_back({e.kind, e.lineNumber, fuzz::str(heapTextValue(e.text))});
    });
    FUZZ_CHECK_EQ(errorLines(model.outcome.errors), errorLines(errors), "errors");
    std::vector<std::string> seen;
    reader->filesSeen().forEach([&](const HeapText& path) { seen.push_back(fuzz::str(heapTextValue(path))); });
    FUZZ_CHECK_EQ(model.outcome.filesSeen, seen, "files seen");

    SettingsReader::destroy(reader);
    FUZZ_CHECK_EQ(static_cast<long long>(before), static_cast<long long>(mem::bytesInUse()), "heap after destroy");
    FUZZ_CHECK(ioStatusOk(), "pending I/O status left clear");
    return 0;
}
