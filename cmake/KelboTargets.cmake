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

# Precompiled headers. Most of a file with windows is Qt's headers, parsed again for every
# file; precompiled once per build, they halve its compile time. GCC takes a precompiled
# header only where the flags agree: the same optimisation and code options, and every
# macro it was made with defined the same way (a file may define more). So each one is
# made in a carrier target that links no more than its users (only what sets flags), and
# its users take it from there. Not with MSVC, where this was never tried.
option(KELBO_PRECOMPILED_HEADERS "Precompile the Qt and GoogleTest headers most files include" ON)
set(KELBO_STD_HEADERS <algorithm> <cstdint> <cstring> <filesystem> <functional> <map> <memory>
  <optional> <string> <string_view> <vector>)
set(KELBO_QT_CORE_HEADERS <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QObject> <QProcess>
  <QString> <QStringList> <QTemporaryDir> <QTimer>)
set(KELBO_QT_WIDGETS_HEADERS ${KELBO_QT_CORE_HEADERS} <QApplication> <QDialog> <QGuiApplication>
  <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QMessageBox> <QPixmap>
  <QPushButton> <QScreen> <QWidget> <QWindow>)

# kelbo_precompiled_carrier(<carrier> LIBS <targets...> HEADERS <headers...>)
function(kelbo_precompiled_carrier carrier)
  cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
  if(NOT KELBO_PRECOMPILED_HEADERS OR MSVC)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/kelbo_precompiled_carrier.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Compiles nothing: its target only carries a precompiled header.\n")
  endif()
  add_library(${carrier} OBJECT ${source})
  target_link_libraries(${carrier} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${carrier} PRIVATE ${ARG_HEADERS})
  kelbo_without_qt_tools(${carrier})
endfunction()

# kelbo_precompiled_headers(<carrier> <target>...): the targets take the carrier's header.
function(kelbo_precompiled_headers carrier)
  if(TARGET ${carrier})
    foreach(target IN LISTS ARGN)
      target_precompile_headers(${target} REUSE_FROM ${carrier})
    endforeach()
  endif()
endfunction()

if(NOT KELBO_KIT_ONLY)
  kelbo_precompiled_carrier(kelbo_pch_qt LIBS Qt6::Core HEADERS ${KELBO_STD_HEADERS} ${KELBO_QT_CORE_HEADERS})
  kelbo_precompiled_carrier(kelbo_pch_widgets LIBS Qt6::Widgets
    HEADERS ${KELBO_STD_HEADERS} ${KELBO_QT_WIDGETS_HEADERS})
endif()
