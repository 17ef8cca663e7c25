// The raw bytes of a text file as velkor-check sees them: size, line ends, a byte-order mark
// and whether the text looks like UTF-8. Read only, through a BufferedFile.
#include "check/check.h"
#include "runtime/memory.h"
#include "platform/variants.h"
#include "files/bufferedfile.h"
#include "files/files.h"
#include "echolist/listreader.h"
#include "text/text.h"

namespace check {

// Reads a text file once, byte by byte, into the counts of a ByteFacts, then puts such facts and a
// separate guess at the encoding into words. In the reading loop one byte feeds the tallies of
// line ends, Ctrl-Z and UTF-8 together, so the order of the steps inside it matters. An open that
// fails returns early with only the error set, and a file whose size no position reaches keeps its
// size but is not read. The conversion advice does not use ByteFacts: it examines the list anew
// and learns of a byte-order mark only through its markTold argument.
ByteFacts readByteFacts(const ShortText& name, uint16_t modeWord) {
    ByteFacts facts;
    BufferedFile* file = mem::create<BufferedFile>(name, modeWord, 16384);
    if (file->failed()) {
        facts.error = file->error();
        mem::destroy(file);
        return facts;
    }
    facts.opened = true;
    const int32_t size = file->size();
    facts.sized = size >= 0;
    facts.sizeError = file->error();
    // The status of the size query is kept in sizeError first and then cleared, so that failed()
    // in the loop below speaks of reads alone.
    file->resetStatus();
    facts.size = size < 0 ? 0 : static_cast<uint64_t>(size);
    if (!facts.sized && facts.sizeError.ok()) {
        // Past any position: the platform still tells the size, held at 4 GiB - 1 past 32 bits.
        uint32_t bytes = 0;
        if (platform::fileSize(file->lendHandle(), bytes).ok()) facts.size = bytes;
    }
    uint8_t first[3] = {0, 0, 0};
    uint32_t pending = 0;  // continuation bytes a UTF-8 sequence still needs
    uint32_t taken = 0;    // of the current sequence
    bool lastWasCr = false;
    const uint64_t readable = facts.sized ? facts.size : 0;
    for (uint64_t at = 0; at < readable; ++at) {
        const uint8_t c = file->readByte();
        if (file->failed()) break;
        if (at < 3) first[at] = c;
        if (at < sizeof facts.head) facts.head[facts.headLength++] = c;
        if (c == 0) ++facts.zeroBytes;
        if (c == 26 && !facts.ctrlZ) {
            facts.ctrlZ = true;
            facts.ctrlZAt = at;
            facts.ctrlZLine = facts.crLf + facts.crOnly + 1;  // the run ends lines at CR
        } else if (facts.ctrlZ && c != '\r' && c != '\n' && c != ' ' && c != '\t' && c != 26) {
            ++facts.textAfterCtrlZ;
        }
        // A CR is booked as a lone one at once and moved to crLf by an LF right behind it. CR CR
        // LF therefore ends as crOnly 1 and crLf 1.
        if (c == '\n') {
            if (lastWasCr) {
                ++facts.crLf;
                --facts.crOnly;
            } else {
                ++facts.lfOnly;
            }
        } else if (c == '\r') {
            ++facts.crOnly;  // taken back when an LF follows
        }
        lastWasCr = c == '\r';
        // D0 90 sets pending to 1 and then brings it to 0, one valid sequence. In E2 82 41 the 41
        // breaks the sequence: the 2 bytes taken become invalid, and the 41 falls through to be
        // judged afresh, since it could itself begin a sequence.
        if (pending > 0) {
            if ((c & 0xC0) == 0x80) {
                ++taken;
                if (--pending == 0) ++facts.utf8Sequences;
                continue;
            }
            facts.invalidUtf8 += taken;
            pending = 0;
        }
        if (c < 0x80) continue;
        taken = 1;
        // The lead byte fixes how many continuation bytes must follow. A continuation byte with no
        // lead, C0, C1 and F5 to FF land in the last branch as one invalid byte each.
        if (c >= 0xC2 && c <= 0xDF) {
            pending = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            pending = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            pending = 3;
        } else {
            ++facts.invalidUtf8;
        }
    }
    // A file that ends inside a sequence leaves its bytes uncounted until here: a final lone D0
    // adds 1.
    facts.invalidUtf8 += pending > 0 ? taken : 0;
    facts.byteOrderMark = facts.size >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF;
    mem::destroy(file);
    return facts;
}

bool ByteFacts::utf16() const {
    if (headLength >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return true;
    // Without a mark, a quarter of the bytes must be zero: 25 of 100 are enough, 24 are not. The
    // lower bound on size keeps an empty file, where 0 >= 0 would hold, from counting as UTF-16.
    return size >= 4 && zeroBytes * 4 >= size;
}

void describeLineEnds(const ByteFacts& facts, Line& line) {
    const uint32_t kinds = (facts.crLf > 0 ? 1 : 0) + (facts.lfOnly > 0 ? 1 : 0) + (facts.crOnly > 0 ? 1 : 0);
    if (kinds == 0) {
        line.add("none (one line)");
        return;
    }
    if (kinds > 1) line.add("mixed: ");
    bool first = true;
    // Kinds with a count of zero leave no trace, and the comma goes before each later part. 10 CR
    // LF ends and 2 lone LFs give "mixed: 10 CR LF, 2 LF only".
    auto part = [&](uint32_t count, const char* name) {
        if (count == 0) return;
        if (!first) line.add(", ");
        first = false;
        line.number(count).add(" ").add(name);
    };
    part(facts.crLf, "CR LF");
    part(facts.lfOnly, "LF only");
    part(facts.crOnly, "CR only");
}

// Beside the echolist, with .lst for its extension, or .866 when it has that already.
ShortText convertedName(const ShortText& echolist) {
    // Starting at the end means a name without a dot simply gets the extension appended. The
    // search stops at a separator, so a dot in a directory is left alone: C:\A.B\LIST becomes
    // C:\A.B\LIST.lst.
    uint32_t dot = echolist.length();
    for (uint32_t i = echolist.length(); i > 0; --i) {
        const char c = echolist[i - 1];
        if (c == '\\' || c == '/' || c == ':') break;
        if (c == '.') {
            dot = i - 1;
            break;
        }
    }
    // The length test makes .LST the whole extension: ECHO.LST gives ECHO.866, while ECHO.LSTX
    // gives ECHO.lst. It keeps the output from taking the input's own name.
    const bool isLst = upcaseText(echolist.slice(dot, 4)) == ShortText(".LST") && echolist.length() == dot + 4;
    return echolist.slice(0, dot) + ShortText(isLst ? ".866" : ".lst");
}

Line& pathWord(Line& line, const ShortText& path) {
    bool blank = false;
    for (uint32_t i = 0; i < path.length(); ++i) blank = blank || path[i] == ' ';
    return blank ? line.quoted(path) : line.text(path);
}

bool adviseConversion(const ShortText& echolist, bool markTold, Problems& problems) {
    ListShape* shape = mem::create<ListShape>();
    examineList(echolist, platform::thisBuild().echolistMode, nullptr, *shape);
    const Encoding encoding = shape->guess.encoding;
    // The Unicode forms count on the guess alone. The two single-byte sets also need a certainty
    // better than unsure before the user is told to convert.
    bool otherSet = encoding == Encoding::utf8 || encoding == Encoding::utf16le || encoding == Encoding::utf16be ||
                    ((encoding == Encoding::koi8r || encoding == Encoding::cp1251) &&
                     shape->guess.certainty != Certainty::unsure);
    const bool naForm = shape->form == ListForm::na;
    // Taken before markTold can clear otherSet, so the caller still hears that the list is in
    // another form even when no second advice is added.
    const bool otherForm = otherSet || naForm;
    // A UTF-8 list with a byte-order mark has had its advice with the mark.
    if (markTold && encoding == Encoding::utf8) otherSet = false;
    if (shape->guess.basis == EncodingGuess::Basis::frequencies && encoding != Encoding::cp866) {
        Line line;
        say(line.add("  letters: read as ").add(encodingName(encoding)).add(" they fit Russian text ")
                 .number(shape->guess.fitPercent).add("%, as ").add(encodingName(shape->guess.next)).add(" ")
                 .number(shape->guess.nextPercent).add("% (").add(certaintyText(shape->guess.certainty)).add(")"));
    }
    if (naForm) {
        Line line;
        say(line.add("  form: .NA (TAG Description), ").number(shape->tally.naEntries).add(" of ")
                 .number(shape->tally.naAreaLines).add(" area lines"));
    }
    if (otherSet || naForm) {
        Line problem;
        problem.add("the echolist ");
        if (otherSet) {
            problem.add("looks like ").add(encodingName(encoding)).add(", not code page 866: the run would write its "
                                                                       "bytes into the fields as they are");
        }
        if (otherSet && naForm) problem.add("; it is ");
        if (naForm) {
            problem.add(otherSet ? "" : "is ").add("in the .NA form (TAG Description): the run warns about each "
                                                   "line and matches none");
        }
        const ShortText input = fullPath(echolist);
        // Skips the seven characters of "velkor-", so a program name velkor-w32 leads to
        // velkor-list-w32.
        problem.add("; convert it first: velkor-list-").add(platform::thisBuild().programName + 7).add(" ");
        if (otherSet && shape->guess.basis == EncodingGuess::Basis::frequencies)
            problem.add("--from ").add(encodingName(encoding)).add(" ");
        pathWord(problem.add("-o "), convertedName(input)).add(" ");
        pathWord(problem, input).add(", and name the new list in Echolist");
        problems.add(problem);
    }
    mem::destroy(shape);
    return otherForm;
}

}  // namespace check
