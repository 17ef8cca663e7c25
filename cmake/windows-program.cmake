# velkor-w32.exe: the logic, the runtime and the w32 services, linked against kernel32 alone.
# No C or C++ runtime: our own entry point, and libgcc only for the compiler's helpers
# (64-bit division, stack probes), which it links statically.
#
# velkor-w32-faults.exe is the same program, of the same libraries, with the fault trigger of
# the tests linked in (tests/e2e/wine/faulttrigger.cpp): the linker's --wrap sends each call of
# platform::writeStandardOutput to the trigger first. The shipped sources hold neither the call
# nor the trigger. velkor-holdfile.exe, at the end, is a test tool.

# Run as a script (cmake -P) after each link: no start-up code runs constructors in these
# programs, so a global object that needs one would stay unconstructed on Windows while the
# host programs construct it. Such objects, and thread-local ones, are refused here.
if(CMAKE_SCRIPT_MODE_FILE)
  foreach(library IN LISTS LIBRARIES)
    execute_process(COMMAND ${OBJDUMP} -h ${library} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${OBJDUMP} -h ${library} failed")
    endif()
    string(REGEX MATCHALL "[^\n]*[ \t](\\.ctors|\\.init_array|\\.tls)[^ \t\n]*[^\n]*" found "${sections}")
    if(found)
      message(FATAL_ERROR "${library} holds objects that need start-up code: ${found}")
    endif()
  endforeach()
  return()
endif()

set(velkor_windows_check ${CMAKE_CURRENT_LIST_FILE})
file(GLOB w32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/w32/*.cpp)
string(REPLACE ";" "," VELKOR_LOGIC_GROUP "${VELKOR_LOGIC}")

foreach(layer IN LISTS VELKOR_LOGIC VELKOR_ENTRIES)
  target_compile_options(${layer} PRIVATE -Os -fno-stack-protector -ffunction-sections)
endforeach()

# The w32 services, one library for every program below, with what only the real system has:
# no host beneath it (the host programs take the stand-ins' answer from velkor_host instead).
add_library(velkor_platform_w32 STATIC ${w32_sources} ${CMAKE_SOURCE_DIR}/src/platform/w32/real/nohost.cpp)
target_include_directories(velkor_platform_w32 PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(velkor_platform_w32 PRIVATE ${VELKOR_WARNINGS} ${VELKOR_FREESTANDING_FLAGS}
  -Os -fno-stack-protector -ffunction-sections)

# entry: velkor_entry_run for the run, velkor_entry_check for velkor-check, velkor_entry_list for
# velkor-list.
function(velkor_windows_program name entry)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/runtime/freestanding/compiler_support.cpp)
  target_compile_options(${name} PRIVATE ${VELKOR_WARNINGS} ${VELKOR_FREESTANDING_FLAGS}
    -Os -fno-stack-protector -ffunction-sections)
  set_target_properties(${name} PROPERTIES SUFFIX ".exe")
  target_link_libraries(${name} PRIVATE
    "$<LINK_GROUP:RESCAN,${entry},${VELKOR_LOGIC_GROUP},velkor_platform_w32>" kernel32 gcc)
  target_link_options(${name} PRIVATE
    -nostdlib -nostartfiles -static -s -Wl,--subsystem,console -Wl,-e,_velkorStart
    -Wl,--gc-sections -Wl,--no-insert-timestamp)
  set(libraries "$<TARGET_FILE:velkor_platform_w32>;$<TARGET_FILE:${entry}>")
  foreach(layer IN LISTS VELKOR_LOGIC)
    string(APPEND libraries ";$<TARGET_FILE:${layer}>")
  endforeach()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} "-DLIBRARIES=${libraries}"
      -P ${velkor_windows_check}
    VERBATIM)
endfunction()

velkor_windows_program(velkor-w32 velkor_entry_run)
velkor_windows_program(velkor-w32-faults velkor_entry_run)
velkor_windows_program(velkor-check-w32 velkor_entry_check)
velkor_windows_program(velkor-list-w32 velkor_entry_list)
target_sources(velkor-w32-faults PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/wine/faulttrigger.cpp)
# platform::writeStandardOutput(const void*, uint32_t), by its mangled name.
target_link_options(velkor-w32-faults PRIVATE -Wl,--wrap=_ZN8platform19writeStandardOutputEPKvj)

# velkor-holdfile.exe holds a file open without sharing, as another program may hold
# fastecho.cfg, for the Wine cases. Test tooling on the MinGW runtime, linked statically so
# that Wine needs no MinGW DLLs; it is not in the distribution archive.
add_executable(velkor-holdfile ${CMAKE_SOURCE_DIR}/tests/e2e/wine/holdfile.cpp)
target_compile_options(velkor-holdfile PRIVATE ${VELKOR_HOST_WARNINGS})
set_target_properties(velkor-holdfile PROPERTIES SUFFIX ".exe")
target_link_options(velkor-holdfile PRIVATE -static)

# The loops of memcpy and friends must not be turned back into calls to themselves.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/runtime/freestanding/compiler_support.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns")
