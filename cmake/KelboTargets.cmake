# What the modules' targets share.

# Every header is included by its path from the source root ("imaging/loader.h"): the
# modules' libraries link this, and pass it on to whatever links them.
add_library(kelbo_source_root INTERFACE)
target_include_directories(kelbo_source_root INTERFACE ${PROJECT_SOURCE_DIR})

# kelbo_platform_sources(<target> <stem>...)
# What differs by platform sits behind one small header per concern, with one source file
# per platform: <stem>_win.cpp on Windows, <stem>_posix.cpp everywhere else.
function(kelbo_platform_sources target)
  foreach(stem IN LISTS ARGN)
    if(WIN32)
      target_sources(${target} PRIVATE ${stem}_win.cpp)
    else()
      target_sources(${target} PRIVATE ${stem}_posix.cpp)
    endif()
  endforeach()
endfunction()

# kelbo_without_qt_tools(<target>...)
# Targets without Qt classes, forms or resources: Qt's code generators (moc, uic, rcc),
# switched on for every target by qt_standard_project_setup, need not scan them.
function(kelbo_without_qt_tools)
  set_target_properties(${ARGN} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()
