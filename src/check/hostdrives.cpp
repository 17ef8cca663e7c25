// What the host beneath a host program tells of its drives: the host directory a drive's root
// stands for, and why the drive map gives no drive the setup names. The real programs have no
// host beneath them, and these add nothing there. No platform code beyond the two services.
#include "check/check.h"
#include "platform/platform.h"
#include "files/files.h"
#include "text/text.h"

namespace check {
namespace {

constinit uint32_t drivesTold = 0;  // a bit for each letter told of already

char driveLetter(const ShortText& path) {
    if (path.length() < 2 || path[1] != ':') return 0;
    const char letter = upcaseChar(path[0]);
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

}  // namespace

Line& hostDirectoryOf(Line& line, const ShortText& path) {
    const char letter = driveLetter(path);
    char directory[256];
    if (letter == 0 || !platform::hostDirectory(letter, directory, sizeof directory)) return line;
    const char root[] = {letter, ':', '\\', 0};
    return line.add(" (").add(root).add(" stands for the host directory ").text(ShortText(directory)).add(")");
}

void driveProblem(const ShortText& path, Problems& problems) {
    const char letter = driveLetter(path);
    if (letter == 0 || (drivesTold & (1u << (letter - 'A'))) != 0) return;
    platform::DriveMapSetting setting;
    platform::driveMapSetting(setting);
    if (!setting.hostBeneath) return;
    const char root[] = {letter, ':', '\\', 0};
    if (directoryExists(ShortText(root))) return;
    drivesTold |= 1u << (letter - 'A');
    const char drive[] = {letter, ':', 0};
    const char letterText[] = {letter, 0};
    char directory[256];
    Line problem;
    problem.add("drive ").add(drive).add(" is not there: ").add(setting.name);
    if (!setting.set) {
        problems.add(problem.add(", which maps drive letters to host directories, is not set, so only Z:, the host "
                                 "root, is there; set it, for the run as well, as ")
                         .add(setting.name).add("=\"").add(letterText).add("=<host directory>\""));
        return;
    }
    problem.add(" is set as ").quoted(ShortText(setting.text));
    if (platform::hostDirectory(letter, directory, sizeof directory)) {
        problem.add(", which maps it to ").text(ShortText(directory))
            .add(", and that is not a directory; make it, or mend the setting");
    } else if (!setting.wellFormed) {
        problem.add(", which is not in its form (entries of a letter, \"=\" and a host directory, separated by "
                    "\";\", with no blanks); mend it so that it maps ").add(drive);
    } else {
        problem.add(", which does not map ").add(drive).add("; add ").add(letterText).add("=<host directory> to it");
    }
    problems.add(problem);
}

}  // namespace check
