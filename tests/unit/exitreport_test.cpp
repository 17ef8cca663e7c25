// ExitReport: the class and message table. The handler itself, seen through whole process
// ends of each build, is in perbuild/exitreport_test.cpp.
#include <gtest/gtest.h>

#include "exitreport/exitreport.h"

namespace {

// Feeds error numbers to ExitReport::classify and compares the returned flag and the two texts it
// hands back through its reference parameters with a table. The rows sit at both sides of each
// class boundary, such as 18 and 19, 149 and 150 or 162 and 163, and on numbers inside a class
// that have no message of their own, such as 7.
TEST(ExitReportTest, ClassesAndMessages) {
    struct Case {
        int32_t number;
        // The null does double duty: the loop derives the expected return value from it, so such a
        // row needs no message.
        const char* prefix;  // null: outside the four classes
        const char* message;
    } cases[] = {
        {-1, nullptr, nullptr},
        {0, nullptr, nullptr},
        {1, "DOS ERROR: ", "Invalid function number."},
        {2, "DOS ERROR: ", "File not found."},
        {6, "DOS ERROR: ", "Invalid file handle."},
        {7, "DOS ERROR: ", "Unknown Error."},
        {9, "DOS ERROR: ", "Unknown Error."},
        {11, "DOS ERROR: ", "Unknown Error."},
        {12, "DOS ERROR: ", "Invalid file access code."},
        {13, "DOS ERROR: ", "Unknown Error."},
        {14, "DOS ERROR: ", "Unknown Error."},
        {18, "DOS ERROR: ", "No more files."},
        {19, nullptr, nullptr},
        {99, nullptr, nullptr},
        {100, "I/O ERROR: ", "Disk read error."},
        {106, "I/O ERROR: ", "Invalid numeric format."},
        {107, nullptr, nullptr},
        {149, nullptr, nullptr},
        {150, "CRITICAL ERROR: ", "Disk is write-protected."},
        {155, "CRITICAL ERROR: ", "Bad drive request structure length."},
        {162, "CRITICAL ERROR: ", "Hardware failure."},
        {163, nullptr, nullptr},
        {199, nullptr, nullptr},
        {200, "CRITICAL ERROR: ", "Division by zero."},
        {203, "CRITICAL ERROR: ", "Heap overflow error."},
        {213, "CRITICAL ERROR: ", "Collection index out of range."},
        {214, "CRITICAL ERROR: ", "Collection overflow error."},
        {216, "CRITICAL ERROR: ", "General Protection fault."},
        {217, nullptr, nullptr},
        {255, nullptr, nullptr},
        {1234, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both start with a text no row expects, so a call that returns true without setting them
        // fails the comparison.
        const char* prefix = "untouched";
        const char* message = "untouched";
        const bool inClass = ExitReport::classify(c.number, prefix, message);
        EXPECT_EQ(inClass, c.prefix != nullptr) << "error " << c.number;
        // Texts are compared only when both sides agree on a class; a mismatch is already reported
        // by the check above.
        if (inClass && c.prefix != nullptr) {
            EXPECT_STREQ(prefix, c.prefix) << "error " << c.number;
            EXPECT_STREQ(message, c.message) << "error " << c.number;
        }
    }
}

}  // namespace
