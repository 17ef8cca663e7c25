# Read by cpack for each generator: the Linux archive takes the one-directory layout, the DEB
# package the GNU one under /usr (see the install rules in CMakeLists.txt).
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 velkor_tree)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${velkor_tree};velkor;system;/")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${velkor_tree};velkor;archive;/")
endif()
