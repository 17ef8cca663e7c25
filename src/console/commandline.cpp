// The words of the companions' command lines. Freestanding.
#include "console/commandline.h"

// Leaves at behind the word it took, so repeated calls walk the line; word keeps its old value
// when false is returned.
bool nextCommandWord(const char*& at, ShortText& word) {
    while (*at == ' ' || *at == '\t') ++at;
    if (*at == 0) return false;
    word = ShortText();
    bool quoted = false;
    // A quote left open takes everything to the end, and "" gives an empty word with true.
    for (; *at != 0 && (quoted || (*at != ' ' && *at != '\t')); ++at) {
        if (*at == '"') {
            quoted = !quoted;
        } else {
            word += *at;
        }
    }
    return true;
}
