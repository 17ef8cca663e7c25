// The host programs' main: sets up the host layer and enters the build's process entry.
// The command line is ignored, as the program reads none.
#include "platform/host/hostfs.h"
#include "platform/platform.h"

int main(int, char**) {
    hostfs::prepareProcess();
    velkorStart();
}
