# The project's warnings: one explicit list, errors when VELKOR_WERROR is on (as in CI).
set(VELKOR_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnon-virtual-dtor -Wold-style-cast
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations)
if(VELKOR_WERROR)
  list(APPEND VELKOR_WARNINGS -Werror)
endif()
