// TextFile's appending over each build's part: every write goes to the end of the file as it
// is at that moment (velkor-w32: a handle that appends; velkor-os2 and velkor-dpmi: a move to
// the end before the write), so that what another program adds meanwhile is kept, and the
// trailing Ctrl-Z is cut at the open through the build's own calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "files/files.h"
#include "files/textfile.h"
#include "support/testenv.h"

namespace {

ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

void appendTo(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

TEST(AppendedTextFile, EachWriteGoesToTheEndAsItIsThen) {
    testenv::TempDir dir;
    const std::string path = dir / "log.txt";
    const ShortText name = st(testenv::dosPath(path));
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "made for appending" : "appended to");
        clearIoStatus();
        TextFile file{};
        if (made) {
            std::remove(path.c_str());
            ASSERT_TRUE(createTextForAppend(file, name));
        } else {
            testenv::writeFile(path, "old\r\n\x1A");
            ASSERT_TRUE(openTextForAppend(file, name));
        }
        writeLineEnd(file);  // waits in the buffer
        appendTo(path, "theirs 1\r\n");
        writeLineAndFlush(file, "first");
        appendTo(path, "theirs 2\r\n");
        writeText(file, st(std::string(200, 'l')));  // the first 128 go out when the buffer is full
        appendTo(path, "theirs 3\r\n");
        closeText(file);
        EXPECT_TRUE(ioStatusOk());
        const std::string before = made ? "" : "old\r\n";
        EXPECT_EQ(testenv::printable(testenv::readFile(path)),
                  testenv::printable(before + "theirs 1\r\n\r\nfirst\r\ntheirs 2\r\n" + std::string(128, 'l') +
                                     "theirs 3\r\n" + std::string(72, 'l')));
    }
}

}  // namespace
