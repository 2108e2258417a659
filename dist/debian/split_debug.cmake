# CPack runs this once the package's files are staged, before it packs them: each program
# keeps its debug symbols in a file of its own under usr/lib/debug/.build-id, where gdb
# looks for them, and is stripped the way Debian strips programs. dbgsym.cmake makes
# the kelbo-dbgsym package of those files once the program's package is made.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(debug_root ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_NAME}-dbgsym)
file(REMOVE_RECURSE ${debug_root})
foreach(program IN LISTS CPACK_KELBO_PROGRAMS)
  set(file ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${program})
  execute_process(COMMAND ${CPACK_KELBO_READELF} --notes ${file}
    OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${file} has no build ID to file its debug symbols under")
  endif()
  set(debug_dir ${debug_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1})
  set(debug ${debug_dir}/${CMAKE_MATCH_2}.debug)
  file(MAKE_DIRECTORY ${debug_dir})
  execute_process(
    COMMAND ${CPACK_KELBO_OBJCOPY} --only-keep-debug --compress-debug-sections ${file} ${debug}
    COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${debug} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(
    COMMAND ${CPACK_KELBO_STRIP} --remove-section=.comment --remove-section=.note ${file}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CPACK_KELBO_OBJCOPY} --add-gnu-debuglink=${debug} ${file}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
