// Stop-gap until this build's own services exist: the w32 services, over the kernel32 stand-in.
#include "platform/w32/console.cpp"
#include "platform/w32/files.cpp"
#include "platform/w32/memory.cpp"
#include "platform/w32/process.cpp"
