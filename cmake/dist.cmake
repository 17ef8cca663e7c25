# The distribution archive of the Windows program, velkor-<version>-w32.zip in the build tree:
# velkor-w32.exe, velkor-check-w32.exe and velkor-list-w32.exe, the sample settings with their include, the batch file
# that runs the program, the manual, FILE_ID.DIZ and the licence, all at
# the root of the archive, as DOS and Windows archives are laid out. Text files keep the CR LF
# line ends they have in docs/. Every member is dated with the build stamp that the program's
# banner shows.
#   cmake --build build-win32 --target dist
set(VELKOR_DIST_NAME velkor-${PROJECT_VERSION}-w32)
set(VELKOR_DIST_ARCHIVE ${CMAKE_BINARY_DIR}/${VELKOR_DIST_NAME}.zip)
set(dist_texts Velkor.cfg local.cfg VELKOR.BAT velkor.txt FILE_ID.DIZ LICENSE)
set(dist_stage ${CMAKE_BINARY_DIR}/dist/${VELKOR_DIST_NAME})

set(dist_sources)
foreach(text IN LISTS dist_texts)
  if(text STREQUAL "LICENSE")
    list(APPEND dist_sources ${CMAKE_SOURCE_DIR}/LICENSE)
  else()
    list(APPEND dist_sources ${CMAKE_SOURCE_DIR}/docs/${text})
  endif()
endforeach()

add_custom_command(OUTPUT ${VELKOR_DIST_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${dist_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velkor-w32> $<TARGET_FILE:velkor-check-w32>
    $<TARGET_FILE:velkor-list-w32> ${dist_sources}
    ${dist_stage}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VELKOR_DIST_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${dist_stage}
    ${CMAKE_COMMAND} -E tar cf ${VELKOR_DIST_ARCHIVE} --format=zip "--mtime=2000-07-11 16:28:55"
      $<TARGET_FILE_NAME:velkor-w32> $<TARGET_FILE_NAME:velkor-check-w32>
      $<TARGET_FILE_NAME:velkor-list-w32> ${dist_texts}
  DEPENDS velkor-w32 velkor-check-w32 velkor-list-w32 ${dist_sources}
  COMMENT "Making ${VELKOR_DIST_NAME}.zip"
  VERBATIM)
add_custom_target(dist DEPENDS ${VELKOR_DIST_ARCHIVE})
