// velkor-list beside iconv on a generated million-line UTF-8 list. Host code.
#include "listbench.h"

#include "child.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace bench {
namespace {

// Counts every line, comments included; with about one in sixteen a comment, the expected file
// holds some 937,500. An echo-utf8.lst and expected-866.lst already made are reused as they stand,
// so a change here or in makeList takes effect only once they are deleted.
constexpr unsigned listLines = 1000000;

// Words of descriptions, in UTF-8 and in code page 866.
const char* const words[] = {
    "обсуждение", "конференция", "региона", "сети", "программ", "вопросы", "новости", "техники", "эхо", "для",
    "всех", "сисопов", "и", "о", "в", "разговоры", "Linux", "FIDO", "модемы", "жизнь", "мира", "любые", "темы",
    "Москва", "Питер", "железо", "софт", "юмор", "музыка", "книги",
};

// Takes ASCII and two-byte UTF-8 sequences only, which is all that words holds; another letter
// added there must be one of the four cases below or the run ends with the exception.
std::string to866(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Five bits of the lead byte and six of the next: D0 BE gives 0x400 | 0x3E = 0x43E, which
        // becomes 0x80 + 0x2E = 0xAE. The ++i steps over the second byte.
        const unsigned code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        // Two ranges, because code page 866 puts its box-drawing characters between the small
        // letters at 0xAF and 0xE0.
        if (code >= 0x410 && code <= 0x43F) out += static_cast<char>(0x80 + (code - 0x410));
        else if (code >= 0x440 && code <= 0x44F) out += static_cast<char>(0xE0 + (code - 0x440));
        else if (code == 0x401) out += static_cast<char>(0xF0);
        else if (code == 0x451) out += static_cast<char>(0xF1);
        else throw std::runtime_error("no 866 letter for U+" + std::to_string(code));
    }
    return out;
}

// The list and what velkor-list is to make of it. Every tag is new; one line in sixteen is a
// comment, one in eight holds more fields (moderator, address), one in thirty-two is Hold.
void makeList(const std::string& listPath, const std::string& expectedPath) {
    // A fixed seed, and plain remainders rather than library distributions, give the same list on
    // every making. One more or one fewer call of random() changes all that follows it.
    std::mt19937 random(20260103);
    std::ofstream list(listPath, std::ios::binary), expected(expectedPath, std::ios::binary);
    std::string line, out;
    for (unsigned n = 0; n < listLines; ++n) {
        if (random() % 16 == 0) {
            list << "; комментарий " << n << "\r\n";
            continue;
        }
        std::string description;
        for (;;) {
            const std::string word = words[random() % (sizeof words / sizeof words[0])];
            const std::string longer = description.empty() ? word : description + " " + word;
            // The limit counts code page 866 bytes, one a letter, where UTF-8 takes two for a
            // Cyrillic one. A word that would pass 51 is dropped whole, so no description is cut
            // inside a word.
            if (to866(longer).size() > 51) break;
            description = longer;
            if (random() % 6 == 0) break;
        }
        char tag[32];
        std::snprintf(tag, sizeof tag, "R%02u.AREA%07u", n % 97, n);
        const bool hold = random() % 32 == 0;
        line = std::string(hold ? "Hold" : "") + "," + tag + "," + description;
        if (random() % 8 == 0) line += ",Sysop Name,2:5020/" + std::to_string(n % 9999);
        list << line << "\r\n";
        // The extra fields go to the list alone, so the comparison also proves that they are
        // dropped, as the comments are.
        expected << (hold ? "Hold" : "") << "," << tag << "," << to866(description) << "\r\n";
    }
}

// A file that cannot be opened reads as empty, so a missing out.lst shows up as a difference.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Sorts its own copy. Needs at least one value; of an even number it takes the upper middle one,
// the third smallest of four.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

// runs must be at least 1 for the medians at the end. A failed run returns at once with failure
// set and no medians.
ListFigures measureList(const std::string& binDir, const std::string& dataDir, int runs) {
    ListFigures figures;
    figures.ran = true;
    figures.lines = listLines;
    const std::string dir = dataDir + "/list";
    fs::create_directories(dir);
    const std::string list = dir + "/echo-utf8.lst", expected = dir + "/expected-866.lst";
    if (!fs::exists(list) || !fs::exists(expected)) {
        std::printf("  making the list of a million UTF-8 lines ...\n");
        // The list takes its name only after both files are written, so a first making that is
        // interrupted is done again next time.
        makeList(list + ".new", expected);
        fs::rename(list + ".new", list);
    }
    figures.bytes = static_cast<double>(fs::file_size(list));
    const std::string program = binDir + "/velkor-list-w32";
    fs::copy_file(program, dir + "/velkor-list-w32", fs::copy_options::overwrite_existing);
    std::vector<double> listTimes, iconvTimes, user, system;
    for (int run = 0; run < runs; ++run) {
        // With the old outputs gone, a program that writes nothing cannot pass on the file of an
        // earlier run.
        fs::remove(dir + "/out.lst");
        fs::remove(dir + "/iconv.out");
        // Side by side: iconv first in odd runs, velkor-list first in even ones.
        Outcome listed, converted;
        for (int turn = 0; turn < 2; ++turn) {
            // Run 0: turn 0 is velkor-list, turn 1 iconv; run 1 the reverse. Neither is thus
            // always the one to find the list already in the page cache.
            if ((turn == 0) == (run % 2 == 0)) {
                listed = runChild({dir + "/velkor-list-w32", "-o", "out.lst", "echo-utf8.lst"}, dir, "/dev/null");
            } else {
                converted = runChild({"iconv", "-f", "UTF-8", "-t", "CP866", "-o", "iconv.out", "echo-utf8.lst"}, dir,
                                     "/dev/null");
            }
        }
        if (!WIFEXITED(listed.status) || WEXITSTATUS(listed.status) != 0) {
            // The raw wait status: an exit code of 1 reads as 256 here.
            figures.failure = "velkor-list-w32 ended with status " + std::to_string(listed.status);
            return figures;
        }
        if (!WIFEXITED(converted.status) || WEXITSTATUS(converted.status) != 0) {
            figures.failure = "iconv ended with status " + std::to_string(converted.status);
            return figures;
        }
        // Once is enough for the bytes, as the input stays the same; later runs are checked by
        // status only. The reading falls outside both timings.
        if (run == 0 && readAll(dir + "/out.lst") != readAll(expected)) {
            figures.failure = "velkor-list-w32's output differs from " + expected;
            return figures;
        }
        listTimes.push_back(listed.seconds);
        iconvTimes.push_back(converted.seconds);
        user.push_back(listed.userSeconds);
        system.push_back(listed.systemSeconds);
        // The peak is the highest of the runs, not their median.
        figures.peakMiB = std::max(figures.peakMiB, static_cast<double>(listed.peakKiB) / 1024);
    }
    // Each median is taken by itself, so the user and system figures may come from different runs
    // than the wall time.
    figures.listSeconds = median(listTimes);
    figures.iconvSeconds = median(iconvTimes);
    figures.listUserSeconds = median(user);
    figures.listSystemSeconds = median(system);
    return figures;
}

}  // namespace bench
