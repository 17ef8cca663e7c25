# velkor-w32.exe: the logic, the runtime and the w32 services, linked against kernel32 alone.
# No C or C++ runtime: our own entry point, and libgcc only for the compiler's helpers
# (64-bit division, stack probes), which it links statically.
file(GLOB w32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/w32/*.cpp)
add_library(velkor_platform_w32 STATIC ${w32_sources})
target_include_directories(velkor_platform_w32 PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(velkor_platform_w32 PRIVATE ${VELKOR_WARNINGS} ${VELKOR_FREESTANDING_FLAGS})

add_executable(velkor-w32 ${CMAKE_SOURCE_DIR}/src/runtime/freestanding/compiler_support.cpp)
target_compile_options(velkor-w32 PRIVATE ${VELKOR_WARNINGS} ${VELKOR_FREESTANDING_FLAGS})
set_target_properties(velkor-w32 PROPERTIES SUFFIX ".exe")
string(REPLACE ";" "," VELKOR_LOGIC_GROUP "${VELKOR_LOGIC}")
target_link_libraries(velkor-w32 PRIVATE
  "$<LINK_GROUP:RESCAN,${VELKOR_LOGIC_GROUP},velkor_platform_w32>" kernel32 gcc)
target_link_options(velkor-w32 PRIVATE
  -nostdlib -nostartfiles -static -s -Wl,--subsystem,console -Wl,-e,_velkorStart
  -Wl,--gc-sections -Wl,--no-insert-timestamp)

foreach(layer IN LISTS VELKOR_LOGIC ITEMS velkor_platform_w32 velkor-w32)
  target_compile_options(${layer} PRIVATE -Os -fno-stack-protector -ffunction-sections -fdata-sections
)
endforeach()
# The loops of memcpy and friends must not be turned back into calls to themselves.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/runtime/freestanding/compiler_support.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns")
