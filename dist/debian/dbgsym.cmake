# CPack runs this once it has made the program's package: it packs the debug symbols that
# split_debug.cmake took out of the programs into kelbo-dbgsym, beside that package, in
# the form Debian gives its own automatic debug packages.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(debug_root ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_NAME}-dbgsym)
set(name ${CPACK_PACKAGE_NAME}-dbgsym)
set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Its documentation is the program's package's, which it depends on.
file(MAKE_DIRECTORY ${debug_root}/usr/share/doc ${debug_root}/DEBIAN)
file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${debug_root}/usr/share/doc/${name} SYMBOLIC)

file(GLOB_RECURSE debug_files RELATIVE ${debug_root} ${debug_root}/usr/lib/debug/*.debug)
if(NOT debug_files)
  message(FATAL_ERROR "No debug symbols were split off the programs in ${debug_root}")
endif()
list(SORT debug_files)
set(md5sums "")
set(build_ids "")
set(kilobytes 0)
foreach(file IN LISTS debug_files)
  file(MD5 ${debug_root}/${file} md5)
  string(APPEND md5sums "${md5}  ${file}\n")
  string(REGEX REPLACE "^.*/([0-9a-f]+)/([0-9a-f]+)\\.debug$" "\\1\\2" build_id ${file})
  list(APPEND build_ids ${build_id})
  file(SIZE ${debug_root}/${file} bytes)
  math(EXPR kilobytes "${kilobytes} + (${bytes} + 1023) / 1024")
endforeach()
list(JOIN build_ids " " build_ids)

file(WRITE ${debug_root}/DEBIAN/md5sums "${md5sums}")
file(WRITE ${debug_root}/DEBIAN/control "\
Package: ${name}
Source: ${CPACK_PACKAGE_NAME}
Version: ${version}
Auto-Built-Package: debug-symbols
Architecture: ${architecture}
Maintainer: ${CPACK_PACKAGE_CONTACT}
Installed-Size: ${kilobytes}
Depends: ${CPACK_PACKAGE_NAME} (= ${version})
Section: debug
Priority: optional
Description: debug symbols for ${CPACK_PACKAGE_NAME}
Build-Ids: ${build_ids}
")
# Modes as Debian wants them, whatever the umask of whoever runs CPack.
execute_process(COMMAND chmod -R u=rwX,go=rX ${debug_root} COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND dpkg-deb --root-owner-group --build ${debug_root}
    ${CPACK_PACKAGE_DIRECTORY}/${name}_${version}_${architecture}.deb
  COMMAND_ERROR_IS_FATAL ANY)
