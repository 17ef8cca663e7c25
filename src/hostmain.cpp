// The host programs' main, above the build's platform services and the host stand-ins under
// them: sets up the host layer and enters the build's process entry.
// The arguments are kept for the stand-ins' command lines (the run reads none; velkor-check does).
#include "platform/host/hostfs.h"
#include "platform/host/hostsession.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    hostfs::prepareProcess();
    hostsession::rememberArguments(argc, argv);
    hostfs::rememberStartPath(argc > 0 ? argv[0] : nullptr);
    velkorStart();
}
