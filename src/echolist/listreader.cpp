// A sysop's list read in its own set: lines, the guess of the set, decoding into code page 866.
// No platform code beyond BufferedFile.
#include "echolist/listreader.h"

#include "platform/platform.h"
#include "runtime/memory.h"
#include "text/bytesearch.h"

namespace {

constexpr uint32_t fileBufferSize = 32768;
constexpr uint32_t rawBlock = 16384;  // UTF-16 bytes read at a time; as UTF-8 at most 1.5 times as many
// Room the block keeps for a read: a UTF-16 read needs more than 8 bytes of it to take a unit (a
// pair's four bytes of UTF-8, and U+FFFD at the end of the file).
constexpr uint32_t plainMargin = 8;
// This is the least room for which refill() still asks the file for something: (16 - 8) / 3 * 2 =
// 4 bytes, two units. next() tests the same margin before it calls a line too long, so the two
// have to agree; with less room there, refill() would read nothing and a long line would not move
// on.
constexpr uint32_t utf16Margin = 16;

// How often each letter stands in Russian text, in ten-thousandths, alphabetical (Ё as Е).
constexpr uint32_t russianFrequency[32] = {
    801, 159, 454, 170, 298, 849, 94, 165, 735, 121, 349, 440, 321, 670, 1097, 281,
    473, 547, 626, 262, 26,  97,  48, 144, 73,  36,  4,   190, 174, 32,  64,   201,
};

// Square root by Newton's steps: no library here.
double squareRoot(double value) {
    if (value <= 0) return 0;
    // The start lies at or above the root, so the steps only come down, and the first one that
    // does not get smaller ends the loop. For 9 they run 9, 5, 3.4, 3.02 and so on.
    double x = value > 1 ? value : 1;
    for (int k = 0; k < 64; ++k) {
        const double better = (x + value / x) / 2;
        if (better >= x) break;
        x = better;
    }
    return x;
}

// How well the high bytes, read in this set, fit the letters of Russian text: the cosine of the
// two frequency vectors, non-letters counting against it.
uint32_t fitPercent(const ByteTally& tally, Encoding encoding, uint32_t& letters) {
    // Slots 0 to 31 are the letters; slot 32 gathers the high bytes that are no letter in this
    // set.
    double seen[33] = {};
    letters = 0;
    for (uint32_t b = 0; b < 128; ++b) {
        const uint32_t count = tally.high[b];
        if (count == 0) continue;
        const int32_t letter = russianLetterOf(codePointOf(encoding, static_cast<uint8_t>(0x80 + b)));
        if (letter < 0) {
            seen[32] += count;
        } else {
            seen[letter] += count;
            letters += count;
        }
    }
    double dot = 0, seenSquares = 0, expectedSquares = 0;
    for (uint32_t k = 0; k < 33; ++k) {
        // Slot 32 is expected to be empty, so non-letters add nothing to the dot product but
        // lengthen the seen vector, which lowers the fit. A tally of nothing but non-letters comes
        // out as 0.
        const double expected = k < 32 ? russianFrequency[k] : 0;
        dot += seen[k] * expected;
        seenSquares += seen[k] * seen[k];
        expectedSquares += expected * expected;
    }
    // Without a counted high byte the division below would be 0 by 0.
    if (seenSquares == 0) return 0;
    const double fit = dot / (squareRoot(seenSquares) * squareRoot(expectedSquares));
    // The half rounds to the nearest percent: 0.876 gives 88.
    return static_cast<uint32_t>(fit * 100 + 0.5);
}

// The copy allows any address, as the text is read from positions that need not be multiples of
// eight.
uint64_t loadWord(const char* at) {
    uint64_t word;
    __builtin_memcpy(&word, at, sizeof word);
    return word;
}

// The top bit of each of the eight bytes; a word that has none of them set is all ASCII.
constexpr uint64_t highBits = 0x8080808080808080ull;

}  // namespace

// A sequence may be split between two calls: pending_ and taken_ carry it over, so the pieces must
// come in file order, with finish() after the last one.
void ByteTally::add(const char* chars, uint32_t count) {
    uint32_t i = 0;
    while (i < count) {
        // The fast skip is closed while a sequence is open, because an ASCII byte there breaks the
        // sequence and has to be seen below.
        if (pending_ == 0) {
            // Most of a list is ASCII, which neither the guess nor UTF-8 needs to see.
            while (i + 8 <= count && (loadWord(chars + i) & highBits) == 0) i += 8;
            if (i >= count) break;
        }
        const auto c = static_cast<uint8_t>(chars[i++]);
        if (c < 0x80 && pending_ == 0) continue;
        // Two-byte sequences, the letters of a UTF-8 list, in one step, and a word of them in one
        // loop.
        if (pending_ == 0 && c >= 0xC2 && c <= 0xDF && i < count && (static_cast<uint8_t>(chars[i]) & 0xC0) == 0x80) {
            // start stays on the first lead byte, so that the whole run can be counted once its
            // end is known.
            uint32_t start = i - 1;
            ++i;
            while (i + 1 < count && static_cast<uint8_t>(chars[i]) >= 0xC2 && static_cast<uint8_t>(chars[i]) <= 0xDF &&
                   (static_cast<uint8_t>(chars[i + 1]) & 0xC0) == 0x80)
                i += 2;
            // The run is made of whole pairs, so this is even and half of it is the number of
            // sequences.
            const uint32_t bytes = i - start;
            if (counting) {
                for (; start < i; ++start) ++high[static_cast<uint8_t>(chars[start]) - 0x80];
            } else {
                uncounted += bytes;
            }
            highBytes += bytes;
            utf8Sequences += bytes / 2;
            continue;
        }
        if (c >= 0x80) {
            ++highBytes;
            if (counting) {
                ++high[c - 0x80];
            } else {
                ++uncounted;
            }
        }
        if (pending_ > 0) {
            if ((c & 0xC0) == 0x80) {
                ++taken_;
                if (--pending_ == 0) ++utf8Sequences;
                continue;
            }
            // The sequence broke off: the bytes it had so far are invalid, and the current byte is
            // looked at afresh below. E2 82 41 adds 2 here, and the 41 then passes as plain ASCII.
            invalidUtf8 += taken_;
            counting = true;
            pending_ = 0;
        }
        if (c < 0x80) continue;
        taken_ = 1;
        // C0 and C1 could only start overlong forms and F5 and above would pass 10FFFFh, so those
        // fall to the last branch, together with continuation bytes that have no lead.
        if (c >= 0xC2 && c <= 0xDF) {
            pending_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            pending_ = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            pending_ = 3;
        } else {
            ++invalidUtf8;
            if (!counting) {
                // From here on every byte counts; the ones before are counted again if needed.
                counting = true;
                // This byte went into uncounted a few lines up and moves to high. When it is the
                // first high byte of the file, uncounted is back at 0 and settleShape() needs no
                // second read.
                --uncounted;
                ++high[c - 0x80];
            }
        }
    }
}

void ByteTally::finish() {
    // The bytes of a sequence still open at the end of the file are in neither count until now, so
    // guessEncoding() wants a finished tally.
    if (pending_ > 0) invalidUtf8 += taken_;
    pending_ = 0;
}

const char* certaintyText(Certainty certainty) {
    if (certainty == Certainty::sure) return "sure";
    if (certainty == Certainty::likely) return "fairly sure";
    return "not sure";
}

EncodingGuess guessEncoding(const ByteTally& tally) {
    EncodingGuess guess;
    // With no high byte at all the defaults stand: ASCII, and sure of it.
    if (tally.highBytes == 0) return guess;
    if (tally.utf8Sequences > 0 && tally.invalidUtf8 == 0) {
        guess.encoding = Encoding::utf8;
        guess.basis = EncodingGuess::Basis::utf8;
        return guess;
    }
    guess.basis = EncodingGuess::Basis::frequencies;
    // A few stray bytes in a list that is UTF-8 all through do not make it 8-bit.
    if (tally.utf8Sequences >= 20 * tally.invalidUtf8) {
        guess.encoding = Encoding::utf8;
        guess.basis = EncodingGuess::Basis::utf8;
        guess.certainty = Certainty::likely;
        return guess;
    }
    constexpr Encoding candidates[] = {Encoding::cp866, Encoding::koi8r, Encoding::cp1251};
    uint32_t fits[3], letters[3];
    for (uint32_t k = 0; k < 3; ++k) fits[k] = fitPercent(tally, candidates[k], letters[k]);
    uint32_t best = 0;  // ties go to code page 866, the run's own
    for (uint32_t k = 1; k < 3; ++k)
        if (fits[k] > fits[best]) best = k;
    // The runner-up has to start at a candidate other than the best, or the lead would come out as
    // 0 whenever the best is the first one.
    uint32_t next = best == 0 ? 1 : 0;
    for (uint32_t k = 0; k < 3; ++k)
        if (k != best && fits[k] > fits[next]) next = k;
    guess.encoding = candidates[best];
    guess.fitPercent = fits[best];
    guess.next = candidates[next];
    guess.nextPercent = fits[next];
    guess.letters = letters[best];
    // This cannot wrap below zero, as no fit is higher than the best one.
    const uint32_t lead = fits[best] - fits[next];
    // Both the amount of text and the distance count. Fits of 80 and 50 are sure with 30 letters
    // but only likely with 10; 60 against 55 is unsure however many letters there are.
    if (letters[best] >= 20 && fits[best] >= 60 && lead >= 25) {
        guess.certainty = Certainty::sure;
    } else if (letters[best] >= 8 && lead >= 10) {
        guess.certainty = Certainty::likely;
    } else {
        guess.certainty = Certainty::unsure;
    }
    return guess;
}

RawLines::RawLines(const ShortText& name, uint16_t modeWord, ByteTally* tally) : tally_(tally) {
    file_ = mem::create<BufferedFile>(name, modeWord, fileBufferSize);
    // After a failed open size_ and read_ stay 0 and no block exists, so next() finds the end at
    // once and gives no line.
    if (file_->failed()) {
        errorCode_ = file_->error().code;
        return;
    }
    const int32_t size = file_->size();
    if (size < 0) {
        errorCode_ = file_->error().code;
        return;
    }
    opened_ = true;
    size_ = static_cast<uint32_t>(size);
    block_ = static_cast<char*>(mem::allocate(capacity));
    uint8_t first[3] = {0, 0, 0};
    // A file shorter than three bytes is asked only for what it has; the rest of first stays zero
    // and matches no mark.
    const uint32_t peek = size_ < 3 ? size_ : 3;
    file_->read(first, peek);
    if (size_ >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF) {
        mark_ = Encoding::utf8;
        read_ = 3;
    } else if (size_ >= 2 && first[0] == 0xFF && first[1] == 0xFE) {
        mark_ = Encoding::utf16le;
        read_ = 2;
    } else if (size_ >= 2 && first[0] == 0xFE && first[1] == 0xFF) {
        mark_ = Encoding::utf16be;
        read_ = 2;
    }
    // The peek may have taken bytes of the text itself, so the file goes back to just behind the
    // mark, or to its start when there is none.
    file_->seek(static_cast<int32_t>(read_));
    // Having raw_ is also the sign by which refill() and next() know a UTF-16 file.
    if (mark_ == Encoding::utf16le || mark_ == Encoding::utf16be)
        raw_ = static_cast<uint8_t*>(mem::allocate(rawBlock));
}

RawLines::~RawLines() {
    mem::release(raw_);
    mem::release(block_);
    mem::destroy(file_);
}

uint32_t RawLines::readInto(char* target, uint32_t room) {
    uint32_t count = size_ - read_;
    if (count > room) count = room;
    if (count == 0 || readFailed_) return 0;
    file_->read(target, count);
    if (file_->failed()) {
        readFailed_ = true;
        // A failed read counts as the end of the file: next() still hands out what the block holds
        // and then stops, instead of trying again for ever.
        read_ = size_;
        return 0;
    }
    read_ += count;
    return count;
}

// UTF-16 into UTF-8; a unit that is half of no pair becomes U+FFFD, which 866 has not either.
uint32_t RawLines::transcode(const uint8_t* raw, uint32_t count, char* out) {
    // oddByte_ and highSurrogate_ outlive the call, so a unit or a pair cut between two reads is
    // put together in the next one.
    const bool little = mark_ == Encoding::utf16le;
    uint32_t n = 0;
    uint32_t i = 0;
    // Writes one code point as one to four bytes of UTF-8. There is no check of the room here;
    // refill() asks for few enough bytes that the result fits.
    auto put = [&](uint32_t point) {
        if (point < 0x80) {
            out[n++] = static_cast<char>(point);
        } else if (point < 0x800) {
            out[n++] = static_cast<char>(0xC0 | (point >> 6));
            out[n++] = static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out[n++] = static_cast<char>(0xE0 | (point >> 12));
            out[n++] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xF0 | (point >> 18));
            out[n++] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out[n++] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (point & 0x3F));
        }
    };
    while (i < count) {
        uint32_t lowByte, highByte;
        if (oddByte_ >= 0) {
            // The waiting byte came first in the file, so it is the first half of the unit and the
            // next byte completes it.
            lowByte = static_cast<uint32_t>(oddByte_);
            highByte = raw[i++];
            oddByte_ = -1;
        } else if (i + 1 < count) {
            lowByte = raw[i];
            highByte = raw[i + 1];
            i += 2;
        } else {
            oddByte_ = raw[i++];
            break;
        }
        // lowByte is simply the byte that came first; in the big-endian case it is the upper half.
        const uint32_t unit = little ? (lowByte | highByte << 8) : (lowByte << 8 | highByte);
        if (highSurrogate_ != 0) {
            const uint32_t first = highSurrogate_;
            highSurrogate_ = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // The two halves carry ten bits each: D83D and DE00 give 10000h + F400h + 200h =
                // 1F600h.
                put(0x10000 + ((first - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // The waiting half found no partner. It is replaced, and the current unit is still
            // handled below on its own account.
            put(0xFFFD);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    return n;
}

// The unfinished bytes move to the front of the block, which makes every pointer given out before
// by next() or start() stale.
bool RawLines::refill() {
    if (begin_ > 0) {
        __builtin_memmove(block_, block_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const uint32_t room = capacity - end_;
    uint32_t added = 0;
    if (raw_ == nullptr) {
        added = readInto(block_ + end_, room);
        // Each byte passes here once, so the tally covers the whole file only when the lines are
        // read to the end. UTF-16 files are not tallied, as their mark already names the set.
        if (tally_ != nullptr) tally_->add(block_ + end_, added);
    } else {
        // A unit of two bytes becomes at most three, so two thirds of the room can be read. The 8
        // bytes held back cover a half pair from the last read that becomes U+FFFD and the U+FFFD
        // of a file cut inside a character. The amount is even, so full reads keep units whole.
        uint32_t want = room >= utf16Margin ? (room - 8) / 3 * 2 : 0;
        if (want > rawBlock) want = rawBlock;
        const uint32_t got = readInto(reinterpret_cast<char*>(raw_), want);
        added = transcode(raw_, got, block_ + end_);
        if (read_ >= size_ && (highSurrogate_ != 0 || oddByte_ >= 0)) {
            // The file ends inside a character: U+FFFD, which 866 has not.
            highSurrogate_ = 0;
            oddByte_ = -1;
            block_[end_ + added++] = static_cast<char>(0xEF);
            block_[end_ + added++] = static_cast<char>(0xBF);
            block_[end_ + added++] = static_cast<char>(0xBD);
        }
        end_ += added;
        return got > 0;  // an odd byte may wait for its other half
    }
    end_ += added;
    return added > 0;
}

const char* RawLines::start(uint32_t& count) {
    // Reads only when nothing is waiting and takes nothing away, so next() afterwards begins with
    // these same bytes.
    if (begin_ == end_ && read_ < size_) refill();
    count = end_ - begin_;
    return block_ + begin_;
}

// The line points into the block and holds only until the following call, which may move or
// overwrite it.
bool RawLines::next(const char*& chars, uint32_t& length, bool& cutShort) {
    cutShort = false;
    for (;;) {
        const uint32_t count = end_ - begin_;
        const char* at = block_ + begin_;
        const uint32_t n = findEitherByte(at, count, '\r', '\n');
        const bool atEnd = read_ >= size_;
        // A line end that is the last byte of the block waits for more data unless the file is
        // over. Otherwise a CR LF split between two reads would count as two line ends and give an
        // extra blank line.
        if (n < count && (n + 1 < count || atEnd)) {
            uint32_t consumed = n + 1;
            if (n + 1 < count) {
                const char c = at[n], d = at[n + 1];
                // Only two different characters make one line end; CR CR or LF LF end two lines,
                // the second of them blank.
                if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) consumed = n + 2;
            }
            begin_ += consumed;
            // This is the end of a line that was cut. It already had its number when its front
            // part was given out, so it is not counted again.
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            chars = at;
            length = n;
            ++lineNumber_;
            return true;
        }
        if (skipping_ && n == count) {
            begin_ = end_;
        } else if (begin_ == 0 && end_ + (raw_ == nullptr ? plainMargin : utf16Margin) > capacity) {
            // A line longer than the buffer: what it holds is the line, the rest is skipped.
            chars = at;
            length = count;
            cutShort = true;
            begin_ = end_;
            skipping_ = true;
            ++lineNumber_;
            return true;
        }
        if (!atEnd) {
            refill();  // moves on, or reaches the end
            continue;
        }
        // The end of the file: what is left is the last line.
        if (begin_ == end_ || skipping_) {
            begin_ = end_;
            return false;
        }
        chars = block_ + begin_;
        length = end_ - begin_;
        begin_ = end_;
        ++lineNumber_;
        return true;
    }
}

LineDecoder::LineDecoder(Encoding encoding) : encoding_(encoding) {
    for (uint32_t b = 0; b < 256; ++b) {
        // A 0 in the map means that there is no byte for it. For ASCII all the high bytes have it
        // and so become "?".
        if (b < 0x80) {
            map_[b] = static_cast<uint8_t>(b);
        } else if (encoding == Encoding::cp866) {
            map_[b] = static_cast<uint8_t>(b);
        } else if (encoding == Encoding::koi8r || encoding == Encoding::cp1251) {
            map_[b] = cp866Of(codePointOf(encoding, static_cast<uint8_t>(b)));
        } else {
            map_[b] = 0;
        }
    }
    if (encoding == Encoding::utf8 || encoding == Encoding::utf16le || encoding == Encoding::utf16be) {
        // A two-byte sequence carries 5 + 6 = 11 bits, so 800h entries cover them all and decode()
        // needs just a look-up for the usual letters.
        pairs_ = static_cast<uint8_t*>(mem::allocate(0x800));
        for (uint32_t point = 0; point < 0x800; ++point) pairs_[point] = cp866Of(point);
    }
}

LineDecoder::~LineDecoder() { mem::release(pairs_); }

void LineDecoder::replace(uint32_t column, uint32_t codePoint, bool notUtf8) {
    // Replacements past the sixteenth are counted but not kept, so replacement(k) is good only for
    // k below both kept and replacements().
    if (replacements_ < kept) replaced_[replacements_] = Replacement{column, codePoint, notUtf8};
    ++replacements_;
}

uint32_t LineDecoder::decode(const char* chars, uint32_t count, char* out) {
    replacements_ = 0;
    // UTF-16 lists count as UTF-8 here, because RawLines has already turned their lines into it.
    const bool utf8 = encoding_ == Encoding::utf8 || encoding_ == Encoding::utf16le || encoding_ == Encoding::utf16be;
    uint32_t n = 0;
    uint32_t i = 0;
    while (i < count) {
        // Runs of ASCII go across as they are, eight bytes a step.
        while (i + 8 <= count && (loadWord(chars + i) & highBits) == 0) {
            // Each step writes at most as many bytes as it reads, so n is never ahead of i and
            // eight bytes still fit into an out of count bytes.
            __builtin_memcpy(out + n, chars + i, 8);
            i += 8;
            n += 8;
        }
        if (i >= count) break;
        const auto c = static_cast<uint8_t>(chars[i]);
        if (c < 0x80) {
            out[n++] = static_cast<char>(c);
            ++i;
            continue;
        }
        if (!utf8) {
            const uint8_t mapped = map_[c];
            if (mapped == 0) {
                // ASCII has no character for a high byte, so the byte itself is reported and
                // flagged as not being text of the set.
                const uint32_t point = encoding_ == Encoding::ascii ? c : codePointOf(encoding_, c);
                replace(n, point, encoding_ == Encoding::ascii);
                out[n++] = '?';
            } else {
                out[n++] = static_cast<char>(mapped);
            }
            ++i;
            continue;
        }
        // Two-byte sequences, the letters of a Russian list, straight to their byte.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < count && (static_cast<uint8_t>(chars[i + 1]) & 0xC0) == 0x80) {
            do {
                // D0 9F gives 10h << 6 | 1Fh = 41Fh, the capital Pe, whose byte in code page 866
                // is 8Fh.
                const uint32_t twoBytes =
                    (static_cast<uint8_t>(chars[i]) & 0x1Fu) << 6 | (static_cast<uint8_t>(chars[i + 1]) & 0x3Fu);
                const uint8_t mapped = pairs_[twoBytes];
                i += 2;
                if (mapped == 0) {
                    replace(n, twoBytes, false);
                    out[n++] = '?';
                } else {
                    out[n++] = static_cast<char>(mapped);
                }
            } while (i + 1 < count && static_cast<uint8_t>(chars[i]) >= 0xC2 && static_cast<uint8_t>(chars[i]) <= 0xDF &&
                     (static_cast<uint8_t>(chars[i + 1]) & 0xC0) == 0x80);
            continue;
        }
        // need is the number of continuation bytes, least the smallest code point that may take
        // this length.
        uint32_t need = 0, point = 0, least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1, point = c & 0x1Fu, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2, point = c & 0x0Fu, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3, point = c & 0x07u, least = 0x10000;
        }
        uint32_t k = 1;
        while (k <= need && i + k < count && (static_cast<uint8_t>(chars[i + k]) & 0xC0) == 0x80) {
            point = point << 6 | (static_cast<uint8_t>(chars[i + k]) & 0x3Fu);
            ++k;
        }
        // Turned down are bytes that cannot lead, sequences cut short, overlong forms (E0 80 AF
        // would be 2Fh, below 800h), points past 10FFFFh and halves of UTF-16 pairs.
        if (need == 0 || k <= need || point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            replace(n, c, true);
            out[n++] = '?';
            ++i;
            continue;
        }
        i += need + 1;
        const uint8_t mapped = cp866Of(point);
        if (mapped == 0) {
            replace(n, point, false);
            out[n++] = '?';
        } else {
            out[n++] = static_cast<char>(mapped);
        }
    }
    return n;
}

void ListShape::addNeither(uint32_t lineNumber, const char* chars, uint32_t length) {
    if (neitherCount < shown) {
        neitherLine[neitherCount] = lineNumber;
        neither[neitherCount] = ShortText(chars, length < ShortText::maxLength ? length : ShortText::maxLength);
    }
    // The count goes on after the kept lines are full, so it can be greater than shown.
    ++neitherCount;
}

void settleShape(const ShortText& name, uint16_t modeWord, const Encoding* given, Encoding mark, ByteTally* tally,
                 ListShape& shape) {
    // The form comes first because the set may be settled by any of the early returns below.
    shape.form = decideForm(shape.tally);
    if (given != nullptr) {
        shape.guess.encoding = *given;
        shape.guess.basis = EncodingGuess::Basis::given;
        return;
    }
    if (mark != Encoding::ascii) {
        shape.guess.encoding = mark;
        shape.guess.basis = EncodingGuess::Basis::mark;
        return;
    }
    // With uncounted at 0 the counts are already complete, and a file of valid UTF-8 needs none,
    // so only the remaining case costs a second read.
    if (tally->invalidUtf8 > 0 && tally->uncounted > 0) {
        // Not UTF-8 after all: the bytes before the first one that showed it are counted too,
        // in a second read.
        *tally = ByteTally();
        // Counting from the first byte keeps uncounted at 0 this time; it must be set before the
        // reader starts.
        tally->counting = true;
        RawLines* lines = mem::create<RawLines>(name, modeWord, tally);
        const char* chars = nullptr;
        uint32_t length = 0;
        bool cutShort = false;
        // The body is empty on purpose: reading the lines is what feeds the tally, and the form
        // was already counted in the first pass.
        while (lines->next(chars, length, cutShort)) {
        }
        tally->finish();
        mem::destroy(lines);
    }
    shape.guess = guessEncoding(*tally);
}

void examineList(const ShortText& name, uint16_t modeWord, const Encoding* given, ListShape& shape) {
    shape = ListShape();
    ByteTally* tally = mem::create<ByteTally>();
    RawLines* lines = mem::create<RawLines>(name, modeWord, tally);
    shape.opened = lines->opened();
    shape.errorCode = lines->errorCode();
    // When the open failed, shape keeps its defaults and the error code, and no set or form is
    // worked out.
    if (shape.opened) {
        const char* chars = nullptr;
        uint32_t length = 0;
        bool cutShort = false;
        while (lines->next(chars, length, cutShort))
            if (tallyLine(chars, length, shape.tally)) shape.addNeither(lines->lineNumber(), chars, length);
        // This has to come after the last line and before settleShape(), which judges the finished
        // tally.
        tally->finish();
        shape.lines = lines->lineNumber();
        shape.readFailed = lines->readFailed();
        const Encoding mark = lines->mark();
        // The reader is closed here because settleShape() may open the same file again; what is
        // needed from it was copied out above.
        mem::destroy(lines);
        // Cleared so that the common clean-up below does not destroy the reader a second time.
        lines = nullptr;
        settleShape(name, modeWord, given, mark, tally, shape);
    }
    mem::destroy(lines);
    mem::destroy(tally);
}
