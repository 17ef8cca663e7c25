# The project's warnings: one explicit list, errors when VELKOR_WERROR is on (the test command
# and CI turn it on; an ordinary build leaves it off, so a new compiler's warning cannot stop it).
set(VELKOR_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnon-virtual-dtor -Wold-style-cast
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations)
if(VELKOR_WERROR)
  list(APPEND VELKOR_WARNINGS -Werror)
endif()

# Code on the C++ library (host stand-ins, tests, tools, bench): from -O2 on, GCC 12 reports
# overlapping copies inside libstdc++'s own string concatenation, which are not there. The
# freestanding code uses no library and keeps the warning.
set(VELKOR_HOST_WARNINGS ${VELKOR_WARNINGS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VELKOR_HOST_WARNINGS -Wno-restrict)
endif()
