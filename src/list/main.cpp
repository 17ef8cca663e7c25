// velkor-list's entry: the command line, then each input looked at (its form and its set), then
// all of them read into one list in the run's form, the first list that has a tag winning, and
// that list put in place of the output only once it is complete. Exit code 0 written, nothing
// lost; 1 written, with something lost (each listed); 2 nothing written; 3 bad arguments.
#include "platform/packing.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "runtime/runerror.h"
#include "list/tagset.h"
#include "files/bufferedfile.h"
#include "text/bytesearch.h"
#include "console/commandline.h"
#include "files/exclusivecreate.h"
#include "files/files.h"
#include "echolist/listreader.h"
#include "console/reportline.h"
#include "text/text.h"

namespace {

using report::emit;
using report::Line;

constexpr uint32_t commandLineSize = 4096;
constexpr uint32_t maxInputs = 64;
constexpr uint32_t fieldLength = 51;  // of a description in fastecho.cfg, its last byte the end mark
constexpr uint32_t outputBufferSize = 32768;

struct Input {
    ShortText name;  // as given
    bool encodingGiven = false;
    Encoding encoding = Encoding::ascii;
    ListShape shape;
    // What the merge did with it.
    uint32_t entries = 0, taken = 0, repeated = 0, dropped = 0, droppedDiffering = 0;
};

struct Options {
    ShortText output;
    bool outputGiven = false;
    bool cutWords = false;
    Input* inputs = nullptr;  // maxInputs of them
    uint32_t inputCount = 0;
};

// What was lost on the way, for the exit code and the last line.
struct Losses {
    uint32_t replaced = 0, skipped = 0, longDescriptions = 0;
};

// The output while it is being written under its waiting name: if the program ends before it is
// in place, the end-of-run handler closes and deletes it, so that nothing half-made is left.
// The old output stands aside under a waiting name of its own while the new one takes its name
// (some platforms delete the old file first and could not give it back): the handler puts it back.
constinit BufferedFile* pendingOutput = nullptr;
constinit ShortText pendingName;
constinit bool pendingMade = false;
constinit ShortText outputName;
constinit ShortText asideName;
constinit bool asideHeld = false;
constinit rt::ExitHandler handlerBefore = nullptr;

void dropPendingOutput() {
    mem::destroy(pendingOutput);
    if (pendingMade) deleteFile(pendingName);
    pendingMade = false;
    if (asideHeld && !fileExists(outputName)) replaceFile(asideName, outputName);
    asideHeld = false;
    if (handlerBefore != nullptr) handlerBefore();
}

const char* buildSuffix() { return platform::thisBuild().programName + 7; }  // "w32" of "velkor-w32"

void printUsage() {
    Line usage;
    emit(usage.add("usage: velkor-list-").add(buildSuffix()).add(" [options] -o OUTPUT INPUT..."));
    emit("Makes the echolists given into one list in the run's form: \",TAG,Description\" lines,");
    emit("CR LF, code page 866. Where two lists have a tag, the one given first wins.");
    emit("  INPUT          an echolist in the comma form ([Hold|Down],TAG,Description) or the .NA");
    emit("                 form (TAG Description), in ASCII, CP866, KOI8-R, Windows-1251, UTF-8 or");
    emit("                 UTF-16 with its byte-order mark");
    emit("  -o OUTPUT      the list to write; an old one is replaced only by a complete new one");
    emit("  --from NAME    the set of the inputs after it, when the guess is wrong: CP866, KOI8-R,");
    emit("                 Windows-1251, UTF-8, UTF-16LE, UTF-16BE or ASCII; --from auto guesses again");
    emit("  --cut-words    cut a description longer than 51 characters at its last blank before");
    emit("                 the 52nd, so that the run breaks no word");
    emit("  --help, /?     show this text");
    emit("  --version, /V  show the title line");
    emit("Exit code: 0 written, nothing lost; 1 written, with characters replaced, lines skipped or");
    emit("descriptions cut (each listed); 2 nothing written; 3 the command line is wrong.");
}

void printTitle() {
    Line title;
    emit(title.add("velkor-list ").add(platform::thisBuild().titleTag).add(" ver 0.3: echolists made into the run's form"));
}

[[noreturn]] void badArguments(const char* what, const ShortText& word) {
    Line line;
    emit(line.add(what).text(word));
    printUsage();
    rt::halt(3);
}

bool sameFile(const ShortText& a, const ShortText& b) { return sameName(fullPath(a), fullPath(b)); }

void readArguments(Options& options) {
    char* commandLine = static_cast<char*>(mem::allocate(commandLineSize));
    platform::commandArguments(commandLine, commandLineSize);
    const char* at = commandLine;
    ShortText word;
    bool encodingGiven = false;
    Encoding encoding = Encoding::ascii;
    while (nextCommandWord(at, word)) {
        if (word == ShortText("--help") || word == ShortText("/?") || word == ShortText("-?")) {
            printUsage();
            rt::halt(0);
        } else if (word == ShortText("--version") || word == ShortText("/V") || word == ShortText("/v")) {
            printTitle();
            rt::halt(0);
        } else if (word == ShortText("-o")) {
            if (!nextCommandWord(at, word)) badArguments("-o wants the output's name", ShortText());
            if (options.outputGiven) badArguments("one output only; also given: ", word);
            options.output = word;
            options.outputGiven = true;
        } else if (word == ShortText("--from")) {
            if (!nextCommandWord(at, word)) badArguments("--from wants the name of a set", ShortText());
            if (upcaseText(word) == ShortText("AUTO")) {
                encodingGiven = false;
            } else if (encodingOfName(word, encoding)) {
                encodingGiven = true;
            } else {
                badArguments("no set of that name: ", word);
            }
        } else if (word == ShortText("--cut-words")) {
            options.cutWords = true;
        } else if (word.length() > 1 && (word[0] == '-' || word[0] == '/')) {
            badArguments("unknown option: ", word);
        } else {
            if (options.inputCount == maxInputs) badArguments("at most 64 inputs; one more: ", word);
            Input& input = options.inputs[options.inputCount++];
            input.name = word;
            input.encodingGiven = encodingGiven;
            input.encoding = encoding;
        }
    }
    mem::release(commandLine);
    if (!options.outputGiven) badArguments("no output given (-o OUTPUT)", ShortText());
    if (options.inputCount == 0) badArguments("no input given", ShortText());
    for (uint32_t k = 0; k < options.inputCount; ++k)
        if (sameFile(options.inputs[k].name, options.output))
            badArguments("the output is also an input, and would be lost: ", options.inputs[k].name);
}

[[noreturn]] void nothingWritten(const ShortText& name, const char* why) {
    Line line;
    emit(line.add("Nothing written: ").text(name).add(why));
    rt::halt(2);
}

void describeSet(const EncodingGuess& guess, Line& line) {
    line.add("  set: ");
    switch (guess.basis) {
    case EncodingGuess::Basis::given:
        line.add(encodingName(guess.encoding)).add(", as --from says");
        return;
    case EncodingGuess::Basis::mark:
        line.add(encodingName(guess.encoding)).add(", as its byte-order mark says");
        return;
    case EncodingGuess::Basis::ascii:
        line.add("plain ASCII");
        return;
    case EncodingGuess::Basis::utf8:
        line.add("UTF-8, its bytes of 80h and more make UTF-8 sequences (")
            .add(certaintyText(guess.certainty)).add(")");
        return;
    case EncodingGuess::Basis::frequencies:
        line.add(encodingName(guess.encoding))
            .add(", guessed from the frequencies of its letters: they fit Russian text ")
            .number(guess.fitPercent).add("%, read as ").add(encodingName(guess.next)).add(" ")
            .number(guess.nextPercent).add("%; ").number(guess.letters).add(" letters (")
            .add(certaintyText(guess.certainty)).add(")");
        return;
    }
}

// A line of the file in the set it was taken to be in, for the report.
void addDecoded(Line& line, const ShortText& raw, Encoding encoding) {
    LineDecoder decoder(encoding);
    char decoded[ShortText::maxLength];
    const uint32_t n = decoder.decode(raw.chars(), raw.length(), decoded);
    line.text(decoded, n);
}

// What the look at input k found: its set and form, or why nothing is written.
void reportShape(const Input& input) {
    const ListShape& shape = input.shape;
    if (!shape.opened) {
        Line line;
        emit(line.add("  can be read: no (error ").number(static_cast<uint32_t>(shape.errorCode)).add(")"));
        nothingWritten(input.name, " cannot be read");
    }
    if (shape.readFailed) nothingWritten(input.name, ": a read of it failed");
    Line set;
    describeSet(shape.guess, set);
    emit(set);
    if (shape.form == ListForm::none) {
        Line line;
        emit(line.add("  form: none that is known: ").number(shape.neitherCount)
                 .add(" line(s) fit neither the comma nor the .NA form; the first of them:"));
        for (uint32_t i = 0; i < shape.neitherCount && i < ListShape::shown; ++i) {
            Line shown;
            shown.add("    line ").number(shape.neitherLine[i]).add(": ");
            addDecoded(shown, shape.neither[i], shape.guess.encoding);
            emit(shown);
        }
        nothingWritten(input.name, " is in no form that is known");
    }
    Line form;
    const bool na = shape.form == ListForm::na;
    form.add("  form: ").add(na ? ".NA (TAG Description)" : "comma ([Hold|Down],TAG,Description)").add(", ")
        .number(na ? shape.tally.naEntries : shape.tally.commaEntries).add(" of ")
        .number(na ? shape.tally.naAreaLines : shape.tally.commaAreaLines).add(" area lines fit it");
    emit(form);
}

void headInput(uint32_t k, const Input& input) {
    Line heading;
    emit(heading.add("Input ").number(k + 1).add(": ").text(fullPath(input.name)));
}

// Where an input's lines are reported: its name as given and the line.
Line& at(Line& line, const Input& input, uint32_t lineNumber) {
    return line.add("  ").text(input.name).add(", line ").number(lineNumber).add(": ");
}

void addCodePoint(Line& line, uint32_t point) {
    constexpr char digits[] = "0123456789ABCDEF";
    char hex[8];
    uint32_t n = 0;
    uint32_t shown = point > 0xFFFF ? 6 : 4;
    while (n < shown) {
        hex[shown - 1 - n] = digits[point & 15];
        point >>= 4;
        ++n;
    }
    line.add("U+").raw(hex, shown);
}

struct Writer {
    BufferedFile* file;
    char* line;  // room for a line of the output
};

// The description as it goes out: cut at the last blank before the 52nd character when asked.
uint32_t cutAtWord(const char* chars, uint32_t length) {
    if (length <= fieldLength) return length;
    uint32_t cut = fieldLength;
    if (chars[cut] != ' ' && chars[cut] != '\t') {
        while (cut > 0 && chars[cut - 1] != ' ' && chars[cut - 1] != '\t') --cut;
        if (cut == 0) return fieldLength;  // one word longer than the field
    }
    while (cut > 0 && (chars[cut - 1] == ' ' || chars[cut - 1] == '\t')) --cut;
    return cut;
}

// The merge's report lines. While the inputs are still being looked at they are held, as they
// follow the lines that tell each input's set and form; past a bound they are dropped, and the
// merge is made again once every input has been looked at.
class MergeLines {
public:
    MergeLines() = default;
    ~MergeLines() { mem::release(bytes_); }
    MergeLines(const MergeLines&) = delete;
    MergeLines& operator=(const MergeLines&) = delete;

    bool holding() const { return holding_; }
    bool full() const { return full_; }
    void hold() { holding_ = true; }

    void say(Line& line) {
        if (!holding_) {
            emit(line);
            return;
        }
        if (full_) return;
        const uint32_t need = 2 + line.length();
        if (used_ + need > room_) {
            if (room_ == bound) {
                full_ = true;
                return;
            }
            const uint32_t room = room_ == 0 ? 4096 : room_ * 2;
            char* bytes = static_cast<char*>(mem::allocate(room));
            if (used_ > 0) __builtin_memcpy(bytes, bytes_, used_);
            mem::release(bytes_);
            bytes_ = bytes;
            room_ = room;
            if (used_ + need > room_) {
                full_ = true;
                return;
            }
        }
        bytes_[used_] = static_cast<char>(line.length() & 0xFF);
        bytes_[used_ + 1] = static_cast<char>(line.length() >> 8);
        __builtin_memcpy(bytes_ + used_ + 2, line.chars(), line.length());
        used_ += need;
    }

    // The held lines written out; from here on every line goes out as it comes.
    void release() {
        holding_ = false;
        for (uint32_t at = 0; at < used_;) {
            const uint32_t length = packing::littleEndian(reinterpret_cast<const uint8_t*>(bytes_ + at), 2);
            Line line;
            emit(line.raw(bytes_ + at + 2, length));
            at += 2 + length;
        }
        used_ = 0;
    }

    // Nothing held any more: the merge starts again.
    void clear() {
        used_ = 0;
        full_ = false;
    }

private:
    static constexpr uint32_t bound = 1u << 20;
    char* bytes_ = nullptr;
    uint32_t used_ = 0, room_ = 0;
    bool holding_ = false, full_ = false;
};

// What the merge carries from line to line and list to list.
struct Merge {
    list::TagSet* tags;
    Writer out;
    char* decoded;  // room for a line as it is decoded
    Losses losses;
    MergeLines lines;
};

// One line of input k, decoded, and what the merge does with it.
// A line decoded, as it waits for the merge: its tag upper-cased and hashed when it is an entry.
struct DecodedLine {
    LineDecoder* decoder;
    char* decoded;  // room for a line as it is decoded
    uint32_t length;
    ListLine line;
    uint32_t number;
    bool cutShort;
    bool entry;
    uint32_t tagLength;
    uint32_t tagHash;
    char tag[ShortText::maxLength];
};

// The tag of an entry, upper-cased as the run compares tags.
void prepareTag(DecodedLine& one) {
    one.entry = one.line.kind == LineKind::entry && !one.cutShort;
    if (!one.entry) return;
    one.tagLength = one.line.tagLast - one.line.tagFirst;
    if (one.tagLength > ShortText::maxLength) one.tagLength = ShortText::maxLength;
    upcaseCopy(one.decoded + one.line.tagFirst, one.tagLength, one.tag);
    one.tagHash = list::TagSet::hashOf(one.tag, one.tagLength);
}

void takeLine(uint32_t k, Options& options, Merge& merge, const DecodedLine& one) {
    Input& input = options.inputs[k];
    const LineDecoder& decoder = *one.decoder;
    const char* decoded = one.decoded;
    const uint32_t length = one.length;
    const ListLine& line = one.line;
    const uint32_t number = one.number;
    const bool cutShort = one.cutShort;
    Losses& losses = merge.losses;
    if (line.kind == LineKind::blank || line.kind == LineKind::comment) return;
    if (line.kind == LineKind::misfit || cutShort) {
        ++losses.skipped;
        Line note;
        at(note, input, number).add("skipped: it ").add(cutShort ? "is longer than 65536 bytes" : misfitText(line.why));
        if (!cutShort) note.add(": ").text(decoded, length < 120 ? length : 120);
        merge.lines.say(note);
        return;
    }
    ++input.entries;
    const uint32_t tagLength = one.tagLength;
    const char* tagChars = decoded + line.tagFirst;
    const char* description = decoded + line.descriptionFirst;
    const uint32_t fullLength = line.descriptionLast - line.descriptionFirst;
    const uint32_t descriptionLength = options.cutWords ? cutAtWord(description, fullLength) : fullLength;
    // A description's hash is looked at only by the lists after the one that gave the tag.
    const uint64_t hash = k + 1 < options.inputCount ? list::textHash(description, descriptionLength) : 0;
    const list::TagSet::Found found = merge.tags->take(one.tag, tagLength, one.tagHash, k, hash);
    if (!found.added) {
        if (found.input == k) {
            ++input.repeated;
        } else {
            ++input.dropped;
            if (found.descriptionHash != list::textHash(description, descriptionLength)) ++input.droppedDiffering;
        }
        return;
    }
    ++input.taken;
    // The characters of what goes out that were written as "?".
    for (uint32_t r = 0; r < decoder.replacements() && r < LineDecoder::kept; ++r) {
        const LineDecoder::Replacement& replaced = decoder.replacement(r);
        const bool inTag = replaced.column >= line.tagFirst && replaced.column < line.tagFirst + tagLength;
        const bool inDescription = replaced.column >= line.descriptionFirst &&
                                   replaced.column < line.descriptionFirst + descriptionLength;
        if (!inTag && !inDescription) continue;
        ++losses.replaced;
        Line note;
        at(note, input, number);
        if (replaced.notUtf8) {
            note.add("byte ").raw("0123456789ABCDEF" + (replaced.codePoint >> 4 & 15), 1)
                .raw("0123456789ABCDEF" + (replaced.codePoint & 15), 1).add("h, which is not UTF-8,");
        } else {
            addCodePoint(note, replaced.codePoint);
            note.add(", which code page 866 has not,");
        }
        merge.lines.say(note.add(" written as ? in ").text(tagChars, tagLength));
    }
    if (decoder.replacements() > LineDecoder::kept) {
        Line note;
        merge.lines.say(at(note, input, number).add("and more characters written as ?"));
    }
    if (line.descriptionCutAtComma) {
        ++losses.longDescriptions;
        Line note;
        merge.lines.say(at(note, input, number).add("the description of ").text(tagChars, tagLength)
                            .add(" holds a comma, where a line of the run's form ends it: cut there"));
    }
    if (fullLength > fieldLength) {
        ++losses.longDescriptions;
        Line note;
        at(note, input, number).add("the description of ").text(tagChars, tagLength).add(" has ")
            .number(fullLength).add(" characters; ");
        if (options.cutWords) {
            note.add("cut to ").number(descriptionLength).add(descriptionLength < fieldLength ? " at a blank" : "");
        } else {
            note.add("the run keeps the first 51");
        }
        merge.lines.say(note);
    }
    // [Hold|Down],TAG,Description CR LF
    char* o = merge.out.line;
    if (line.status == 'H') {
        __builtin_memcpy(o, "Hold", 4);
        o += 4;
    } else if (line.status == 'D') {
        __builtin_memcpy(o, "Down", 4);
        o += 4;
    }
    *o++ = ',';
    __builtin_memcpy(o, tagChars, tagLength);
    o += tagLength;
    *o++ = ',';
    __builtin_memcpy(o, description, descriptionLength);
    o += descriptionLength;
    *o++ = '\r';
    *o++ = '\n';
    merge.out.file->write(merge.out.line, static_cast<uint32_t>(o - merge.out.line));
}

void sayCounts(const Input& input, uint32_t lineCount, MergeLines& lines) {
    Line counts;
    counts.add("  ").text(input.name).add(": lines ").number(lineCount).add(", entries ").number(input.entries)
        .add(", taken ").number(input.taken).add(", dropped as an earlier list has the tag ").number(input.dropped)
        .add(" (").number(input.droppedDiffering).add(" with another description), repeated in this list ")
        .number(input.repeated);
    lines.say(counts);
}

// Input k merged in the set and form its look found, in a read of its own.
void readInput(uint32_t k, Options& options, Merge& merge) {
    Input& input = options.inputs[k];
    const ListForm form = input.shape.form;
    RawLines* lines = mem::create<RawLines>(input.name, platform::thisBuild().echolistMode);
    if (!lines->opened()) {
        mem::destroy(lines);
        nothingWritten(input.name, " cannot be read any more");
    }
    LineDecoder decoder(input.shape.guess.encoding);
    DecodedLine* one = mem::create<DecodedLine>();
    one->decoder = &decoder;
    one->decoded = merge.decoded;
    const char* raw = nullptr;
    uint32_t rawLength = 0;
    while (lines->next(raw, rawLength, one->cutShort)) {
        one->length = decoder.decode(raw, rawLength, one->decoded);
        readListLine(form, one->decoded, one->length, one->line);
        one->number = lines->lineNumber();
        prepareTag(*one);
        takeLine(k, options, merge, *one);
    }
    mem::destroy(one);
    const bool failed = lines->readFailed();
    const uint32_t lineCount = lines->lineNumber();
    mem::destroy(lines);
    if (failed) nothingWritten(input.name, ": a read of it failed");
    sayCounts(input, lineCount, merge.lines);
}

// The set and form the first read of a list suggests, for merging it in the same read that
// looks at it: the look at the whole list says at its end whether they hold.
void guessFromStart(const char* chars, uint32_t count, Encoding& encoding, ListForm& form) {
    ByteTally tally;
    tally.counting = true;
    tally.add(chars, count);
    tally.finish();
    encoding = guessEncoding(tally).encoding;
    if (encoding == Encoding::ascii) encoding = Encoding::utf8;  // the same for ASCII, and likelier after it
    FormTally forms;
    uint32_t at = 0;
    while (at < count) {
        const uint32_t n = findEitherByte(chars + at, count - at, '\r', '\n');
        tallyLine(chars + at, n, forms);
        at += n + 1;
    }
    form = decideForm(forms);
    if (form == ListForm::none) form = ListForm::comma;
}

// Input k looked at as examineList looks at a list and, while the set and form the start of it
// suggests are what the look finds, merged in the same read. False when they were not, or when
// the merge's report could not be held: the merge is then made again at the end.
bool lookAndMerge(uint32_t k, Options& options, Merge& merge) {
    Input& input = options.inputs[k];
    ListShape& shape = input.shape;
    shape = ListShape();
    const uint16_t mode = platform::thisBuild().echolistMode;
    RawLines* lines = mem::create<RawLines>(input.name, mode);
    shape.opened = lines->opened();
    shape.errorCode = lines->errorCode();
    if (!shape.opened) {
        mem::destroy(lines);
        return false;
    }
    const Encoding mark = lines->mark();
    ByteTally* tally = nullptr;
    uint32_t count = 0;
    const char* first = lines->start(count);
    Encoding encoding = input.encoding;
    ListForm form = ListForm::comma;
    Encoding guessed = Encoding::ascii;
    guessFromStart(first, count, guessed, form);
    if (!input.encodingGiven) {
        if (mark != Encoding::ascii) {
            encoding = mark;
        } else {
            encoding = guessed;
            tally = mem::create<ByteTally>();
            // A list that does not start as UTF-8 has its bytes counted from the first.
            tally->counting = encoding != Encoding::utf8;
            tally->add(first, count);
            lines->countInto(tally);
        }
    }
    bool merging = !merge.lines.full();
    // Lines wait a few places before they are merged: their tags' slots are fetched meanwhile.
    constexpr uint32_t waiting = 4;
    DecodedLine* ring = static_cast<DecodedLine*>(mem::allocate(waiting * sizeof(DecodedLine)));
    for (uint32_t w = 0; w < waiting; ++w) {
        new (&ring[w]) DecodedLine();
        ring[w].decoder = mem::create<LineDecoder>(encoding);
        ring[w].decoded = static_cast<char*>(mem::allocate(RawLines::capacity));
    }
    uint32_t read = 0, taken = 0;
    const char* raw = nullptr;
    uint32_t rawLength = 0;
    bool cutShort = false;
    while (lines->next(raw, rawLength, cutShort)) {
        if (!merging) {
            if (tallyLine(raw, rawLength, shape.tally)) shape.addNeither(lines->lineNumber(), raw, rawLength);
            continue;
        }
        DecodedLine& one = ring[read % waiting];
        one.cutShort = cutShort;
        one.number = lines->lineNumber();
        one.length = one.decoder->decode(raw, rawLength, one.decoded);
        bool neither;
        if (one.decoder->replacements() == 0) {
            // Without a character written as "?", the line decoded has each form's fields where
            // the bytes of the file have them.
            neither = tallyLine(one.decoded, one.length, shape.tally, form, one.line);
        } else {
            neither = tallyLine(raw, rawLength, shape.tally);
            readListLine(form, one.decoded, one.length, one.line);
        }
        if (neither) shape.addNeither(one.number, raw, rawLength);
        prepareTag(one);
        if (one.entry) merge.tags->prefetch(one.tagHash);
        ++read;
        if (read - taken == waiting) {
            takeLine(k, options, merge, ring[taken % waiting]);
            ++taken;
            if (merge.lines.full()) merging = false;
        }
    }
    while (merging && taken < read) {
        takeLine(k, options, merge, ring[taken % waiting]);
        ++taken;
        if (merge.lines.full()) merging = false;
    }
    for (uint32_t w = 0; w < waiting; ++w) {
        mem::destroy(ring[w].decoder);
        mem::release(ring[w].decoded);
    }
    mem::release(ring);
    if (tally != nullptr) tally->finish();
    shape.lines = lines->lineNumber();
    shape.readFailed = lines->readFailed();
    mem::destroy(lines);
    settleShape(input.name, mode, input.encodingGiven ? &input.encoding : nullptr, mark, tally, shape);
    mem::destroy(tally);
    if (!merging) return false;
    if (shape.form != form) return false;
    // A list of plain ASCII is decoded alike in every set.
    if (shape.guess.encoding != encoding && !(tally != nullptr && tally->highBytes == 0)) return false;
    sayCounts(input, shape.lines, merge.lines);
    return true;
}

// A waiting name of the program's own beside the output, made free of others by exclusive
// creation: velklist.$00 to $99.
bool makeWaitingName(const ShortText& output, ShortText& name, bool& made) {
    for (uint32_t n = 0; n < 100; ++n) {
        name = pathBeside(output, ShortText("velklist.$"));
        name += static_cast<char>('0' + n / 10);
        name += static_cast<char>('0' + n % 10);
        const ExclusiveCreate result = createNewEmptyFile(name, made);
        if (result == ExclusiveCreate::created) return true;
        if (result == ExclusiveCreate::failed) return false;
    }
    return false;
}

// The complete new list takes the output's name; an old output is kept until it has.
bool placeOutput(const ShortText& output) {
    outputName = output;
    if (!fileExists(output)) return replaceFile(pendingName, output);
    bool made = false;
    if (!makeWaitingName(output, asideName, made)) {
        if (made) deleteFile(asideName);
        return false;
    }
    asideHeld = true;
    if (!replaceFile(output, asideName)) {
        asideHeld = false;
        deleteFile(asideName);
        return false;
    }
    if (!replaceFile(pendingName, output)) {
        replaceFile(asideName, output);
        asideHeld = false;
        return false;
    }
    asideHeld = false;
    deleteFile(asideName);
    return true;
}

// The output's waiting file, made empty beside it and opened; false when it cannot be.
bool openPendingOutput(const ShortText& output) {
    if (!makeWaitingName(output, pendingName, pendingMade)) return false;
    pendingOutput = mem::create<BufferedFile>(pendingName, platform::createAction | platform::thisBuild().createMode,
                                              outputBufferSize);
    return !pendingOutput->failed();
}

void dropPendingFile() {
    mem::destroy(pendingOutput);
    if (pendingMade) deleteFile(pendingName);
    pendingMade = false;
}

// Each input looked at and merged into the waiting file in one read where that can be; where it
// cannot, the merge is made again over all of them once each has been looked at. Nothing is
// written over the output before every input has been found readable and of a known form.
[[noreturn]] void writeList(Options& options) {
    handlerBefore = rt::exitHandler();
    rt::setExitHandler(dropPendingOutput);
    Merge* merge = mem::create<Merge>();
    merge->tags = mem::create<list::TagSet>();
    merge->decoded = static_cast<char*>(mem::allocate(RawLines::capacity));
    merge->out.line = static_cast<char*>(mem::allocate(RawLines::capacity + 16));
    merge->lines.hold();
    bool merged = openPendingOutput(options.output);
    if (!merged) dropPendingFile();
    merge->out.file = pendingOutput;
    for (uint32_t k = 0; k < options.inputCount; ++k) {
        Input& input = options.inputs[k];
        headInput(k, input);
        if (merged) {
            merged = lookAndMerge(k, options, *merge);
        } else {
            examineList(input.name, platform::thisBuild().echolistMode, input.encodingGiven ? &input.encoding : nullptr,
                        input.shape);
        }
        reportShape(input);
    }
    emit("Merging, the first list that has a tag winning:");
    if (merged) {
        merge->lines.release();
    } else {
        merge->lines.clear();
        merge->lines.release();
        dropPendingFile();
        mem::destroy(merge->tags);
        merge->tags = mem::create<list::TagSet>();
        merge->losses = Losses();
        for (uint32_t k = 0; k < options.inputCount; ++k) {
            Input& input = options.inputs[k];
            input.entries = input.taken = input.repeated = input.dropped = input.droppedDiffering = 0;
        }
        if (!openPendingOutput(options.output)) nothingWritten(options.output, ": no file can be made beside it");
        merge->out.file = pendingOutput;
        for (uint32_t k = 0; k < options.inputCount; ++k) readInput(k, options, *merge);
    }
    const bool written = !pendingOutput->failed() && pendingOutput->commit();
    mem::destroy(pendingOutput);
    const bool placed = written && placeOutput(options.output);
    if (!placed) nothingWritten(options.output, written ? " could not be replaced" : ": the new list could not be written");
    pendingMade = false;
    Line result;
    result.add("Written: ").text(fullPath(options.output)).add(", ").number(merge->tags->count())
        .add(" entries in the run's form, CR LF, code page 866");
    emit(result);
    const Losses losses = merge->losses;
    mem::release(merge->out.line);
    mem::release(merge->decoded);
    mem::destroy(merge->tags);
    mem::destroy(merge);
    if (losses.replaced + losses.skipped + losses.longDescriptions == 0) {
        emit("Result: written, nothing lost");
        rt::halt(0);
    }
    Line lost;
    emit(lost.add("Result: written, with ").number(losses.replaced).add(" character(s) written as ?, ")
             .number(losses.skipped).add(" line(s) skipped and ").number(losses.longDescriptions)
             .add(" description(s) cut or too long (each listed above)"));
    rt::halt(1);
}

}  // namespace

extern "C" void velkorMain() {
    ProgramDir = programDirectory();
    rt::installFaultHandling();
    report::setUtf8Console(platform::consoleShowsUtf8());
    Options options;
    options.inputs = static_cast<Input*>(mem::allocate(maxInputs * sizeof(Input)));
    for (uint32_t k = 0; k < maxInputs; ++k) new (&options.inputs[k]) Input();
    readArguments(options);
    printTitle();
    writeList(options);
}
