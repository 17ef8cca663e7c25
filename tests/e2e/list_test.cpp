// velkor-list run as a sysop runs it, beside the program of its build: lists of each form and
// set, merged lists, refused inputs and outputs, each case with the output's bytes and the
// report's key lines. Then echo50.lst through iconv and back, and the run reading what
// velkor-list made of a .NA list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Scene;
using testenv::cp866;
using testenv::iconvert;

// The report names files by their full path, which depends on the test's directory and on the
// build, so the expected lines ask the scene for that form and spell out no path.
std::string full(const Scene& s, const std::string& relative) { return s.fullPathForm(s.dos(relative)); }
// The build's tag is taken from the program under test, so one expectation serves the companion of
// each build.
std::string title(const Scene& s) {
    return "velkor-list " + std::string(s.program().build->titleTag) + " ver 0.3: echolists made into the run's form";
}

// The companion beside the program, run with these arguments.
void arrange(Scene& s, const std::vector<std::string>& args) {
    // Call this first in a case: it turns the scene from the program itself to its velkor-list and
    // replaces the arguments. Files, expected lines and the exit code are then added case by case.
    s.runCompanion("list");
    s.args = args;
    // A fixed locale keeps the settings of the machine that runs the tests out of the result.
    s.environment("LC_ALL", "C");
}

// Russian enough for the letters to tell the set; the moderator's field is not carried over.
const std::string commaUtf8 =
    ",R50.BONE,Официальная конференция эхобекбона R50\r\n"
    "Hold,RU.LINUX,Обсуждение операционной системы Linux,Someone,2:5020/1\r\n"
    "; комментарий\r\n"
    "\r\n"
    ",SU.TALKS,Разговоры обо всём на свете\r\n";
// Three of the five input lines remain: the comment and the empty line go, and RU.LINUX loses its
// third and fourth fields (Someone and the address) but keeps its Hold. The bytes are code page
// 866 whatever set the input came in, so the seven cases that share this text and the one with
// --from compare with the same output.
const std::string commaOut = cp866(
    ",R50.BONE,Официальная конференция эхобекбона R50\r\n"
    "Hold,RU.LINUX,Обсуждение операционной системы Linux\r\n"
    ",SU.TALKS,Разговоры обо всём на свете\r\n");

// The whole report of a conversion without loss, for the cases whose input is commaUtf8 in some
// set. What differs between them is the input's name and the words after "set:", so those are the
// parameters. The exit code is left as the scene has it; the cases that lose something set it to
// 1.
void expectComma(Scene& s, const std::string& input, const std::string& set) {
    s.out(title(s));
    s.out("Input 1: " + full(s, input));
    s.out("  set: " + set);
    s.out("  form: comma ([Hold|Down],TAG,Description), 3 of 3 area lines fit it");
    s.out("Merging, the first list that has a tag winning:");
    // All five lines of the file are counted here, the comment and the empty one included, while
    // the form line above counts just the three area lines.
    s.out("  " + input + ": lines 5, entries 3, taken 3, dropped as an earlier list has the tag 0 (0 with another "
          "description), repeated in this list 0");
    s.out("Written: " + full(s, "out.lst") + ", 3 entries in the run's form, CR LF, code page 866");
    s.out("Result: written, nothing lost");
    s.expectFile("out.lst", commaOut);
}

void commaCp866(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("in.lst", iconvert(commaUtf8, "UTF-8", "CP866"));
    // The 95 letters are the Russian ones of the whole file: 32, 29 and 23 in the three
    // descriptions and 11 in the comment line. A change to any Russian word in commaUtf8, even in
    // the comment, changes this count and may change the percentages in the KOI8-R and
    // Windows-1251 cases too.
    expectComma(s, "in.lst",
                "CP866, guessed from the frequencies of its letters: they fit Russian text 94%, read as "
                "Windows-1251 11%; 95 letters (sure)");
}

void commaKoi8r(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("in.lst", iconvert(commaUtf8, "UTF-8", "KOI8-R"));
    expectComma(s, "in.lst",
                "KOI8-R, guessed from the frequencies of its letters: they fit Russian text 94%, read as "
                "Windows-1251 69%; 95 letters (sure)");
}

void commaCp1251(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("in.lst", iconvert(commaUtf8, "UTF-8", "CP1251"));
    expectComma(s, "in.lst",
                "Windows-1251, guessed from the frequencies of its letters: they fit Russian text 94%, read as "
                "KOI8-R 64%; 95 letters (sure)");
}

void commaUtf8List(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("in.lst", commaUtf8);
    expectComma(s, "in.lst", "UTF-8, its bytes of 80h and more make UTF-8 sequences (sure)");
}

void commaUtf8WithMark(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    // The mark stands right before the first line's comma. It has to be dropped: left in, it would
    // stand where the status word goes and the output would differ from commaOut.
    s.file("in.lst", "\xEF\xBB\xBF" + commaUtf8);
    expectComma(s, "in.lst", "UTF-8, as its byte-order mark says");
}

void commaUtf16le(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    // iconv writes no byte-order mark when the byte order is part of the set's name, so the mark
    // is put in front by hand, here FF FE and in the next case FE FF.
    s.file("in.lst", "\xFF\xFE" + iconvert(commaUtf8, "UTF-8", "UTF-16LE"));
    expectComma(s, "in.lst", "UTF-16LE, as its byte-order mark says");
}

void commaUtf16be(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("in.lst", "\xFE\xFF" + iconvert(commaUtf8, "UTF-8", "UTF-16BE"));
    expectComma(s, "in.lst", "UTF-16BE, as its byte-order mark says");
}

// A line longer than the reader's buffer is cut there and skipped, in UTF-16 as in any set.
void utf16LongLine(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    const std::string lines = ",A.ONE,First\r\n,B.LONG," + std::string(70000, 'x') + "\r\n,C.TWO,Second\r\n";
    s.file("in.lst", "\xFF\xFE" + iconvert(lines, "UTF-8", "UTF-16LE"));
    s.outAmong("  form: comma ([Hold|Down],TAG,Description), 3 of 3 area lines fit it");
    s.outAmong("  in.lst, line 2: skipped: it is longer than 65536 bytes");
    s.outAmong("  in.lst: lines 3, entries 2, taken 2, dropped as an earlier list has the tag 0 (0 with another "
               "description), repeated in this list 0");
    s.exitCode = 1;
    s.expectFile("out.lst", ",A.ONE,First\r\n,C.TWO,Second\r\n");
}

// Named, the set is taken as said, even where the guess would differ.
void fromNamed(Scene& s) {
    arrange(s, {"--from", "koi8-r", "-o", "out.lst", "in.lst"});
    // The same bytes as in the KOI8-R case above, so the one difference in the report is the
    // reason given: no percentages and no letter count, as nothing was guessed.
    s.file("in.lst", iconvert(commaUtf8, "UTF-8", "KOI8-R"));
    expectComma(s, "in.lst", "KOI8-R, as --from says");
}

void naAscii(Scene& s) {
    arrange(s, {"-o", "out.lst", "BACKBONE.NA"});
    // Both ; and % open a comment in this form, so three area lines are left of five. A tab
    // separates as well as blanks do, blanks at the end of a description go, and HOLD.TIGHT stays
    // a tag with an empty status although it begins like the status word Hold.
    s.file("BACKBONE.NA",
           "; Backbone echoes\r\n"
           "% another comment\r\n"
           "R50.BONE        Backbone of the region\r\n"
           "RU.LINUX\tPenguins and their keepers   \r\n"
           "HOLD.TIGHT      Not a status word here\r\n");
    s.outAmong("  set: plain ASCII");
    s.outAmong("  form: .NA (TAG Description), 3 of 3 area lines fit it");
    s.outAmong("Result: written, nothing lost");
    s.expectFile("out.lst",
                 ",R50.BONE,Backbone of the region\r\n,RU.LINUX,Penguins and their keepers\r\n"
                 ",HOLD.TIGHT,Not a status word here\r\n");
}

// A .NA description with a comma: the run's form would end it there, so it ends there.
void naComma(Scene& s) {
    arrange(s, {"-o", "out.lst", "echo.na"});
    // The input's line ends with LF alone; the output has CR LF all the same. The cut loses text,
    // so the exit code is 1 although the list is written.
    s.file("echo.na", "FIDO.SYSOP  Sysops, moderators and guests\n");
    s.outAmong("  echo.na, line 1: the description of FIDO.SYSOP holds a comma, where a line of the run's form ends "
               "it: cut there");
    s.outAmong("Result: written, with 0 character(s) written as ?, 0 line(s) skipped and 1 description(s) cut or too "
               "long (each listed above)");
    s.exitCode = 1;
    s.expectFile("out.lst", ",FIDO.SYSOP,Sysops\r\n");
}

void notIn866(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    // Three characters are counted, one euro sign and two Chinese ones. The euro sign in RU.MOD
    // stands in the moderator's field, which is not written, so it is neither reported nor
    // counted.
    s.file("in.lst", ",R50.BONE,Цена 5 € за всё\n,RU.CHINA,Китай 中国\n,RU.MOD,ok,мод € not written\n");
    s.outAmong("  in.lst, line 1: U+20AC, which code page 866 has not, written as ? in R50.BONE");
    s.outAmong("  in.lst, line 2: U+4E2D, which code page 866 has not, written as ? in RU.CHINA");
    s.outAmong("  in.lst, line 2: U+56FD, which code page 866 has not, written as ? in RU.CHINA");
    s.outAmong("Result: written, with 3 character(s) written as ?, 0 line(s) skipped and 0 description(s) cut or too "
               "long (each listed above)");
    s.exitCode = 1;
    s.expectFile("out.lst", cp866(",R50.BONE,Цена 5 ? за всё\r\n,RU.CHINA,Китай ??\r\n,RU.MOD,ok\r\n"));
}

// The first list that has a tag wins, in the run's upper case; a list's own repeats keep its first.
void twoLists(Scene& s) {
    arrange(s, {"-o", "out.lst", "uplink.lst", "BACKBONE.NA"});
    // The third line repeats the first with its tag in other case, so it counts as a repeat within
    // this list: entries 3, taken 2. The output keeps the tag as the winning line spells it,
    // r50.bone.
    s.file("uplink.lst", ",r50.bone,Ours\r\nDown,RU.OLD,Gone\r\n,R50.BONE,Ours again\r\n");
    // Two tags are taken already. R50.BONE comes with another description and RU.OLD with the same
    // one, hence "2 (1 with another description)"; RU.NEW is the one entry taken, which makes 2 +
    // 1 = 3 written.
    s.file("BACKBONE.NA", "R50.BONE   Backbone\r\nRU.OLD     Gone\r\nRU.NEW     New one\r\n");
    s.outAmong("  uplink.lst: lines 3, entries 3, taken 2, dropped as an earlier list has the tag 0 (0 with another "
               "description), repeated in this list 1");
    s.outAmong("  BACKBONE.NA: lines 3, entries 3, taken 1, dropped as an earlier list has the tag 2 (1 with another "
               "description), repeated in this list 0");
    s.outAmong("Written: " + full(s, "out.lst") + ", 3 entries in the run's form, CR LF, code page 866");
    s.outAmong("Result: written, nothing lost");
    s.expectFile("out.lst", ",r50.bone,Ours\r\nDown,RU.OLD,Gone\r\n,RU.NEW,New one\r\n");
}

void threeLists(Scene& s) {
    arrange(s, {"-o", "out.lst", "a.lst", "b.na", "c.lst"});
    s.file("a.lst", ",A.ONE,First\r\n");
    s.file("b.na", "A.ONE   Second\r\nB.TWO   Second\r\n");
    // B.TWO loses to b.na and differs from it (Third, Second); its Hold is dropped with it. A.ONE
    // is compared with the entry that won, First of a.lst, and not with the Second that b.na lost,
    // so it counts as the same description: 2 dropped, 1 of them different.
    s.file("c.lst", "Hold,B.TWO,Third\r\n,A.ONE,First\r\n,C.THREE,Third\r\n");
    s.outAmong("  b.na: lines 2, entries 2, taken 1, dropped as an earlier list has the tag 1 (1 with another "
               "description), repeated in this list 0");
    s.outAmong("  c.lst: lines 3, entries 3, taken 1, dropped as an earlier list has the tag 2 (1 with another "
               "description), repeated in this list 0");
    s.outAmong("Result: written, nothing lost");
    s.expectFile("out.lst", ",A.ONE,First\r\n,B.TWO,Second\r\n,C.THREE,Third\r\n");
}

// Put under the output's name before a run that is to be refused, so that there is something to
// lose if the tool touched its output too early.
const std::string oldOutput = ",OLD.TAG,The list from before\r\n";

// Refused: nothing written, an old output as it was.
void refusesBinary(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("out.lst", oldOutput);
    // The length 10 is given because the bytes hold NULs, at which a string made from the bare
    // literal would end. The report shows such bytes as two hex digits in angle brackets.
    s.file("in.lst", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "\n\x01\x02\x03,\x00\x00\xFF\n");
    s.outAmong("  form: none that is known: 2 line(s) fit neither the comma nor the .NA form; the first of them:");
    s.outAmong("    line 1: PK<03><04><14><00><00><00><08><00>");
    s.outAmong("Nothing written: in.lst is in no form that is known");
    s.exitCode = 2;
}

void refusesFileAreaList(Scene& s) {
    arrange(s, {"-o", "out.lst", "FILEBONE.NA"});
    s.file("out.lst", oldOutput);
    s.file("FILEBONE.NA",
           ";  FileBone list\r\nArea 40PLUS       0 !  40+ group files\r\nAREA ADOBE        0 !  Adobe files\r\n");
    s.outAmong("    line 2: Area 40PLUS       0 !  40+ group files");
    s.outAmong("    line 3: AREA ADOBE        0 !  Adobe files");
    s.outAmong("Nothing written: FILEBONE.NA is in no form that is known");
    s.exitCode = 2;
}

void refusesSwappedColumns(Scene& s) {
    arrange(s, {"-o", "out.lst", "swapped.na"});
    s.file("out.lst", oldOutput);
    // Each line still has a first word and text after it, as a .NA line has, but the tags stand
    // last. Taking it would make areas named Backbone and Penguins.
    s.file("swapped.na", "Backbone of the region     R50.BONE\r\nPenguins     RU.LINUX\r\n");
    s.outAmong("  form: none that is known: 2 line(s) fit neither the comma nor the .NA form; the first of them:");
    s.outAmong("    line 1: Backbone of the region     R50.BONE");
    s.outAmong("Nothing written: swapped.na is in no form that is known");
    s.exitCode = 2;
}

void refusesMissingInput(Scene& s) {
    arrange(s, {"-o", "out.lst", "good.lst", "missing.lst"});
    s.file("out.lst", oldOutput);
    // The first list is good on purpose: one input that cannot be read is enough to refuse the
    // whole merge, so no list is written from the others alone.
    s.file("good.lst", ",A.ONE,First\r\n");
    s.outAmong("Input 2: " + full(s, "missing.lst"));
    s.outAmong("Nothing written: missing.lst cannot be read");
    s.exitCode = 2;
}

void refusesOutputThatIsAnInput(Scene& s) {
    // The output and the second input differ in case alone and must be known as one file. That is
    // an error of the command line, hence exit code 3 and not the 2 of a refused list.
    arrange(s, {"-o", "ECHO.LST", "backbone.na", "echo.lst"});
    s.file("echo.lst", oldOutput);
    s.file("backbone.na", "A.ONE  First\r\n");
    s.outAmong("the output is also an input, and would be lost: echo.lst");
    s.exitCode = 3;
}

// The new list cannot take the output's name (a directory holds it): the waiting file goes.
void outputIsADirectory(Scene& s) {
    arrange(s, {"-o", "out", "in.lst"});
    // A file inside it makes "out" a directory that is not empty, so the finished list cannot be
    // renamed onto that name.
    s.file("out\\keep.txt", "kept");
    s.file("in.lst", ",A.ONE,First\r\n");
    s.outAmong("Nothing written: out could not be replaced");
    s.exitCode = 2;
}

// One line of no form among good ones is skipped and listed; the list is still written.
// A second list refused after the first was merged: the waiting file goes, the old output stays.
void refusesSecondList(Scene& s) {
    arrange(s, {"-o", "out.lst", "a.lst", "b.lst"});
    s.file("out.lst", oldOutput);
    s.file("a.lst", ",A.ONE,First\r\n,B.TWO,Second\r\n");
    // The literal is split after 7F because E and F are hex digits and would be read as part of
    // the escape. The length given keeps the NULs in the string.
    s.file("b.lst", std::string("\x7F" "ELF\x02\x01\x01\x00\n\x00\x00\x01\x02\x03\n", 16));
    s.outAmong("  form: comma ([Hold|Down],TAG,Description), 2 of 2 area lines fit it");
    s.outAmong("Input 2: " + full(s, "b.lst"));
    s.outAmong("Nothing written: b.lst is in no form that is known");
    s.exitCode = 2;
}

// Lists whose first 64 KiB tell another set or form than the whole, and a report too long to
// hold until every list has been looked at: each is read as the whole of it says.
std::string numbered(const char* before, uint32_t count, const char* after) {
    std::string lines;
    for (uint32_t n = 1; n <= count; ++n) lines += before + std::to_string(n) + after + "\r\n";
    return lines;
}

void plainStartThenKoi8(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    // 4000 lines of about 40 bytes make some 160 KB of plain ASCII before the first Russian
    // letter, so a look at the first 64 KiB would say "plain ASCII". These lines add no letters to
    // the guess, so the figures are those of the short KOI8-R case: 94%, 69%, 95 letters. The area
    // lines are 4000 + 3.
    const std::string start = numbered(",PLAIN.", 4000, ",Plain words of a plain list");
    s.file("in.lst", start + iconvert(commaUtf8, "UTF-8", "KOI8-R"));
    s.outAmong("  set: KOI8-R, guessed from the frequencies of its letters: they fit Russian text 94%, read as "
               "Windows-1251 69%; 95 letters (sure)");
    s.outAmong("  form: comma ([Hold|Down],TAG,Description), 4003 of 4003 area lines fit it");
    s.outAmong("Result: written, nothing lost");
    s.expectFile("out.lst", start + commaOut);
}

void naStartThenComma(Scene& s) {
    arrange(s, {"-o", "out.lst", "a.lst", "b.lst"});
    // Two tags of b.lst are taken beforehand. C.2 is dropped there as a duplicate. NA.7 is not
    // counted as one, since its line in b.lst is skipped as no comma line: the drop count is 1,
    // not 2.
    s.file("a.lst", ",C.2,From the first list\r\n,NA.7,From the first list\r\n");
    const std::string comma = numbered(",C.", 20000, ",A comma line");
    // The .NA lines come to about 107 KB, so they fill the first 64 KiB and more. They are 2000 of
    // 22000 lines, one in eleven, which is few enough for the comma form to be accepted. Each has
    // a comma in its text, so as a comma line it fails by the blanks before that comma.
    s.file("b.lst", numbered("NA.", 2000, "   A line of the .NA form, not of this list's") + comma);
    s.outAmong("  form: comma ([Hold|Down],TAG,Description), 20000 of 22000 area lines fit it");
    s.outAmong("  b.lst, line 1: skipped: it has a blank in its tag: NA.1   A line of the .NA form, not of this list's");
    s.outAmong("  b.lst, line 2000: skipped: it has a blank in its tag: NA.2000   A line of the .NA form, not of this list's");
    s.outAmong("  b.lst: lines 22000, entries 20000, taken 19999, dropped as an earlier list has the tag 1 (1 with "
               "another description), repeated in this list 0");
    // 2 entries from a.lst and 19999 from b.lst.
    s.outAmong("Written: " + full(s, "out.lst") + ", 20001 entries in the run's form, CR LF, code page 866");
    s.exitCode = 1;
    // Merged entries follow the order of the lists: a.lst's two, then C.1, then everything from
    // C.3 on. The comma at the end of the text searched for keeps it from matching C.30 or C.300.
    s.expectFile("out.lst", ",C.2,From the first list\r\n,NA.7,From the first list\r\n,C.1,A comma line\r\n" +
                                comma.substr(comma.find(",C.3,")));
}

void manyReplaced(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    // E2 82 AC is the euro sign in UTF-8. Each of the 20000 lines causes a line of the report, and
    // checking the first and the last shows that the long report is not cut at either end.
    s.file("in.lst", numbered(",EURO.", 20000, ",Prices in \xE2\x82\xAC"));
    s.outAmong("  in.lst, line 1: U+20AC, which code page 866 has not, written as ? in EURO.1");
    s.outAmong("  in.lst, line 20000: U+20AC, which code page 866 has not, written as ? in EURO.20000");
    s.outAmong("Result: written, with 20000 character(s) written as ?, 0 line(s) skipped and 0 description(s) cut or "
               "too long (each listed above)");
    s.exitCode = 1;
    s.expectFile("out.lst", numbered(",EURO.", 20000, ",Prices in ?"));
}

void skippedLine(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    // One misfit in eleven lines is below one in ten, so the list is accepted. With one good line
    // fewer it would stand exactly on the limit that the two cases below test.
    s.file("in.lst", ",A.ONE,First\r\nThis line is not an area\r\n" + std::string(",B.TWO,Second\r\n") +
                         ",C.THREE,Third\r\n,D.FOUR,Fourth\r\n,E.FIVE,Fifth\r\n,F.SIX,Sixth\r\n,G.SEVEN,7\r\n"
                         ",H.EIGHT,8\r\n,I.NINE,9\r\n,J.TEN,10\r\n");
    s.outAmong("  form: comma ([Hold|Down],TAG,Description), 10 of 11 area lines fit it");
    s.outAmong("  in.lst, line 2: skipped: it has no comma: This line is not an area");
    s.outAmong("Result: written, with 0 character(s) written as ?, 1 line(s) skipped and 0 description(s) cut or too "
               "long (each listed above)");
    s.exitCode = 1;
    s.expectFile("out.lst", ",A.ONE,First\r\n,B.TWO,Second\r\n,C.THREE,Third\r\n,D.FOUR,Fourth\r\n,E.FIVE,Fifth\r\n"
                            ",F.SIX,Sixth\r\n,G.SEVEN,7\r\n,H.EIGHT,8\r\n,I.NINE,9\r\n,J.TEN,10\r\n");
}

// 11 of 100 area lines of no form: past one in ten, the list is refused though 89 lines fit.
void refusesElevenMisfitsInHundred(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("out.lst", oldOutput);
    s.file("in.lst", numbered(",C.", 89, ",A comma line") + numbered("Not an area line ", 11, ""));
    s.outAmong("  form: none that is known: 11 line(s) fit neither the comma nor the .NA form; the first of them:");
    s.outAmong("    line 90: Not an area line 1");
    s.outAmong("Nothing written: in.lst is in no form that is known");
    s.exitCode = 2;
}

// 10 of 100: one in ten exactly is not past it, and the list is written without them.
void convertsTenMisfitsInHundred(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("in.lst", numbered(",C.", 90, ",A comma line") + numbered("Not an area line ", 10, ""));
    s.outAmong("  form: comma ([Hold|Down],TAG,Description), 90 of 100 area lines fit it");
    s.outAmong("  in.lst, line 91: skipped: it has no comma: Not an area line 1");
    s.outAmong("Result: written, with 0 character(s) written as ?, 10 line(s) skipped and 0 description(s) cut or too "
               "long (each listed above)");
    s.exitCode = 1;
    s.expectFile("out.lst", numbered(",C.", 90, ",A comma line"));
}

// The run keeps 51 characters, which ends inside "moonlight"; the last blank before that stands
// after 44. The two cases below rest on these three numbers, so a change to the text changes them
// too.
const std::string longText = "Talks about everything under the sun and the moonlight";  // 54

void longDescription(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("in.lst", ",A.ONE," + longText + "\r\n");
    s.outAmong("  in.lst, line 1: the description of A.ONE has 54 characters; the run keeps the first 51");
    s.exitCode = 1;
    // Without --cut-words the long description is reported but written whole; the cutting is left
    // to the run. The report still makes the exit code 1.
    s.expectFile("out.lst", ",A.ONE," + longText + "\r\n");
}

void cutWords(Scene& s) {
    arrange(s, {"--cut-words", "-o", "out.lst", "in.lst"});
    // The first description can be cut at a blank, after "and the", 44 characters. The second has
    // no blank, so it is cut at the limit itself, 51.
    s.file("in.lst", ",A.ONE," + longText + "\r\n,B.TWO," + std::string(60, 'x') + "\r\n");
    s.outAmong("  in.lst, line 1: the description of A.ONE has 54 characters; cut to 44 at a blank");
    s.outAmong("  in.lst, line 2: the description of B.TWO has 60 characters; cut to 51");
    s.exitCode = 1;
    s.expectFile("out.lst", ",A.ONE,Talks about everything under the sun and the\r\n,B.TWO," + std::string(51, 'x') +
                                "\r\n");
}

void badArguments(Scene& s) {
    arrange(s, {"-o", "out.lst", "--from", "EBCDIC", "in.lst"});
    s.outAmong("no set of that name: EBCDIC");
    // programName + 7 steps over "velkor-" and leaves the build's name, so for velkor-w32 the
    // usage line names velkor-list-w32.
    s.outAmong("usage: velkor-list-" + std::string(s.program().build->programName + 7) +
               " [options] -o OUTPUT INPUT...");
    s.exitCode = 3;
}

// A name with a blank comes quoted on the command line, and the words after it are words of their own.
void outputNameWithABlank(Scene& s) {
    // If the name were split at its blank, "out" would be the output and "put.lst" an input that
    // does not exist.
    arrange(s, {"-o", "out put.lst", "in.lst"});
    s.file("in.lst", ",A.ONE,First\r\n");
    s.outAmong("Result: written, nothing lost");
    s.expectFile("out put.lst", ",A.ONE,First\r\n");
}

void noOutput(Scene& s) {
    // The input named here is never made: the command line is refused for want of an output, with
    // exit code 3.
    arrange(s, {"in.lst"});
    s.outAmong("no output given (-o OUTPUT)");
    s.exitCode = 3;
}

void help(Scene& s) {
    // Asked for, the usage text is no error, so unlike in badArguments no exit code of 3 is
    // expected.
    arrange(s, {"/?"});
    s.outAmong("usage: velkor-list-" + std::string(s.program().build->programName + 7) +
               " [options] -o OUTPUT INPUT...");
    s.outAmong("descriptions cut (each listed); 2 nothing written; 3 the command line is wrong.");
}

// A case function is run only if it is listed here; the string becomes part of the test's name, so
// it has to be unique and made of letters and digits.
const e2e::Case cases[] = {
    {"ListCommaCp866", commaCp866},
    {"ListCommaKoi8r", commaKoi8r},
    {"ListCommaCp1251", commaCp1251},
    {"ListCommaUtf8", commaUtf8List},
    {"ListUtf8WithMark", commaUtf8WithMark},
    {"ListUtf16le", commaUtf16le},
    {"ListUtf16be", commaUtf16be},
    {"ListUtf16LongLine", utf16LongLine},
    {"ListFromNamed", fromNamed},
    {"ListNaAscii", naAscii},
    {"ListNaComma", naComma},
    {"ListNotIn866", notIn866},
    {"ListTwoLists", twoLists},
    {"ListThreeLists", threeLists},
    {"ListRefusesBinary", refusesBinary},
    {"ListRefusesFileAreaList", refusesFileAreaList},
    {"ListRefusesSwappedColumns", refusesSwappedColumns},
    {"ListRefusesElevenMisfitsInHundred", refusesElevenMisfitsInHundred},
    {"ListConvertsTenMisfitsInHundred", convertsTenMisfitsInHundred},
    {"ListRefusesMissingInput", refusesMissingInput},
    {"ListRefusesOutputThatIsAnInput", refusesOutputThatIsAnInput},
    {"ListOutputIsADirectory", outputIsADirectory},
    {"ListRefusesSecondList", refusesSecondList},
    {"ListPlainStartThenKoi8", plainStartThenKoi8},
    {"ListNaStartThenComma", naStartThenComma},
    {"ListManyReplaced", manyReplaced},
    {"ListSkippedLine", skippedLine},
    {"ListLongDescription", longDescription},
    {"ListCutWords", cutWords},
    {"ListBadArguments", badArguments},
    {"ListOutputNameWithABlank", outputNameWithABlank},
    {"ListNoOutput", noOutput},
    {"ListHelp", help},
};

// The fixture takes the case and the program from its parameter, so this one test body also serves
// the host cases instantiated further down.
class List : public e2e::CaseRun {};
TEST_P(List, WritesTheRunsListOrNothing) { playAndCheck(); }
INSTANTIATE_TEST_SUITE_P(Programs, List, e2e::everyProgram(cases), e2e::caseTestName);

// A write that fails, and a rename that fails, leave the old output as it was and no waiting
// file behind (the stand-ins fail the call on purpose).
void failedWrite(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("out.lst", oldOutput);
    s.file("in.lst", ",A.ONE,First\r\n");
    // The failure is bound to velklist.$00, the waiting file the new list is written to before it
    // takes the output's name. Writes elsewhere, the report's among them, are to go through.
    s.environment("VELKOR_HOST_FAIL", "write:1+:diskFull:velklist.$00");
    s.outAmong("Nothing written: out.lst: the new list could not be written");
    s.exitCode = 2;
}

void failedRename(Scene& s) {
    arrange(s, {"-o", "out.lst", "in.lst"});
    s.file("out.lst", oldOutput);
    s.file("in.lst", ",A.ONE,First\r\n");
    // Here the list is complete and the last step fails, so the message is that of
    // outputIsADirectory and not that of a failed write.
    s.environment("VELKOR_HOST_FAIL", "rename:1+:accessDenied:velklist.$00");
    s.outAmong("Nothing written: out.lst could not be replaced");
    s.exitCode = 2;
}

// Kept apart from the table above because these cases need programs that heed VELKOR_HOST_FAIL.
const e2e::Case hostCases[] = {
    {"ListFailedWrite", failedWrite},
    {"ListFailedRename", failedRename},
};
INSTANTIATE_TEST_SUITE_P(HostPrograms, List, e2e::hostPrograms(hostCases), e2e::caseTestName);

// echo50.lst as the run reads it, written out by hand: each area line's status, tag and
// description field, in the order of the file.
std::string echo50() { return testenv::readFile(std::string(VELKOR_SOURCE_DIR) + "/tests/data/echo50.lst"); }

// A second reading of the list, made without velkor-list's code, so that the expected output does
// not come from the program under test. It works on bytes and leaves the letters as they are, in
// code page 866.
std::string runsList(const std::string& list) {
    std::string out;
    size_t at = 0;
    while (at < list.size()) {
        // A line ends at its CR, and the LF after it then gives an empty line, which is skipped
        // below. CR LF and a lone LF so need no separate handling.
        size_t end = list.find_first_of("\r\n", at);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        std::string status;
        // The status is taken off by its four letters, in this exact case: "Hold,RU.LINUX,Text"
        // leaves "Hold" and ",RU.LINUX,Text".
        if (line.compare(0, 4, "Hold") == 0 || line.compare(0, 4, "Down") == 0) {
            status = line.substr(0, 4);
            line = line.substr(4);
        }
        // Commas in a row count as one and empty fields are not kept: ",TAG,,Text" gives TAG and
        // Text. The comma at the start of a line without a status disappears the same way.
        std::vector<std::string> fields;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ',') ++i;
            // find gives npos when no comma follows; the smaller of the two is then the line's
            // end, which also ends the loop.
            const size_t stop = std::min(line.find(',', i), line.size());
            if (stop > i) fields.push_back(line.substr(i, stop - i));
            i = stop;
        }
        // at(0) throws if a line has no tag, so a damaged data file stops the test instead of
        // giving a wrong expectation. A missing description is written as an empty one, and fields
        // after the second are dropped.
        out += status + "," + fields.at(0) + "," + (fields.size() > 1 ? fields[1] : "") + "\r\n";
    }
    return out;
}

// Whatever set the input was turned into, the expected output is made from the file as it is
// stored, so a letter lost or changed on the way shows as a difference.
void roundTrip(Scene& s, const std::string& input, const std::string& set) {
    arrange(s, {"-o", "out.lst", "echo50.lst"});
    s.file("echo50.lst", input);
    s.outAmong("  set: " + set);
    s.outAmong("  form: comma ([Hold|Down],TAG,Description), 106 of 106 area lines fit it");
    s.outAmong("Written: " + full(s, "out.lst") + ", 106 entries in the run's form, CR LF, code page 866");
    s.exitCode = 1;  // four descriptions are longer than the field
    s.expectFile("out.lst", runsList(echo50()));
}

const e2e::Case roundTrips[] = {
    {"Echo50AsItIs",
     [](Scene& s) {
         // The letter count is the same, 4137, in this case and in the KOI8-R and Windows-1251
         // ones, as conversion swaps letter for letter. The share under the rival set is what
         // changes.
         roundTrip(s, echo50(),
                   "CP866, guessed from the frequencies of its letters: they fit Russian text 99%, read as "
                   "Windows-1251 12%; 4137 letters (sure)");
     }},
    {"Echo50InUtf8",
     [](Scene& s) {
         // UTF-8 is known by the shape of its sequences, so this line of the report has no
         // percentages and no letter count.
         roundTrip(s, iconvert(echo50(), "CP866", "UTF-8"), "UTF-8, its bytes of 80h and more make UTF-8 sequences (sure)");
     }},
    {"Echo50InKoi8r",
     [](Scene& s) {
         roundTrip(s, iconvert(echo50(), "CP866", "KOI8-R"),
                   "KOI8-R, guessed from the frequencies of its letters: they fit Russian text 99%, read as "
                   "Windows-1251 68%; 4137 letters (sure)");
     }},
    {"Echo50InCp1251",
     [](Scene& s) {
         roundTrip(s, iconvert(echo50(), "CP866", "CP1251"),
                   "Windows-1251, guessed from the frequencies of its letters: they fit Russian text 99%, read as "
                   "KOI8-R 68%; 4137 letters (sure)");
     }},
};

class ListRoundTrip : public e2e::CaseRun {};
TEST_P(ListRoundTrip, GivesTheListItself) { playAndCheck(); }
INSTANTIATE_TEST_SUITE_P(Programs, ListRoundTrip, e2e::everyProgram(roundTrips), e2e::caseTestName);

// The run, given what velkor-list made of a .NA list, writes that list's descriptions.
class ListThenRun : public testing::TestWithParam<size_t> {};

// The parameter is an index into e2e::programs(), and a program that is not available here skips
// the test with its reason.
TEST_P(ListThenRun, WritesTheDescriptionsOfTheNaList) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << why;
    testenv::TempDir dir;
    Scene s(program, dir);
    // The companion lies in the program's directory and bears the same build name, so velkor-w32
    // is paired with velkor-list-w32.
    const std::string list = program.file.substr(0, program.file.rfind('/') + 1) + "velkor-list-" +
                             std::string(program.build->programName + 7);
    testenv::writeFile(dir / "BACKBONE.NA",
                       "; hub list\r\nR50.BONE    " + cp866("Официальная конференция") + "\r\nRU.LINUX    Penguins\r\n");
    // Run directly and not through the scene, which is kept for the main program's run below. The
    // two ASSERTs stop the test here if the list is wrong, so that the run is not blamed for it.
    const testenv::Result made = testenv::run({{list, "-o", "echo.lst", "BACKBONE.NA"}, dir.path(), {}});
    ASSERT_EQ(made.exitCode, 0) << made.how() << "\n" << made.out;
    ASSERT_EQ(testenv::readFile(dir / "echo.lst"),
              ",R50.BONE," + cp866("Официальная конференция") + "\r\n,RU.LINUX,Penguins\r\n");

    s.args.clear();
    // Echolist names the file just made by velkor-list; that is the link between the two programs
    // which this test is about.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst"});
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {
        {"R50.BONE", 0x11, "Z:\\FE\\MSG\\R50BONE", ""},
        {"RU.LINUX", 0x33, "Z:\\FE\\MSG\\RULINUX", ""},
    };
    // The configuration goes to disk while both descriptions are still empty. Its bytes are kept,
    // as the reserve copy must equal them after the run.
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.log('i', "  > RU.LINUX");
    s.logEnd(2);
    // From here on config is the expected result. Setting the descriptions before the call of
    // s.fastecho above would leave the run nothing to add.
    config.areas[0].description = cp866("Официальная конференция");
    config.areas[1].description = "Penguins";
    s.expectFile("fe\\fastecho.cfg", config.build());
    s.expectReserveCopy(image);
    s.runAndCheck();
}
INSTANTIATE_TEST_SUITE_P(HostPrograms, ListThenRun, testing::ValuesIn(e2e::hostProgramIndexes()),
                         e2e::programLabel);

}  // namespace
