// Within velkor-w32's services: where the main thread takes a Ctrl-C that the console control
// thread has recorded. kernel32 calls only.
#pragma once

namespace platform::w32 {

// Called at the start of every service the run uses: a waiting Ctrl-C becomes run-time error
// 217 here, on the main thread, and the call does not return.
void takeInterruption();

}  // namespace platform::w32
