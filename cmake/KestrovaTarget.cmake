# Common settings for every target of ours: warnings, definitions and the shared
# precompiled headers. Sources are gathered per folder, so adding a file needs no
# edit here (re-run cmake, or let CONFIGURE_DEPENDS notice).

option(KESTROVA_FULL_DEBUG_INFO "Full debug information (local variables) instead of line tables" OFF)
option(KESTROVA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

# Line tables are enough for backtraces and cost a third less compile time than -g.
if(NOT KESTROVA_FULL_DEBUG_INFO)
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

find_program(KESTROVA_CCACHE ccache)
if(KESTROVA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # The precompiled header is only cached when ccache may ignore its defines and dates.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
    ${KESTROVA_CCACHE})
endif()

# Flags every translation unit shares. Executables are built position-independent like
# the libraries, so one precompiled header serves both.
function(kestrova_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers -fPIC -Winvalid-pch)
  if(KESTROVA_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
endfunction()

# One precompiled header, built once and reused by every target of ours.
set(KESTROVA_PCH_HEADERS
  <QtCore/QString> <QtCore/QObject> <QtCore/QDateTime> <QtCore/QTimeZone> <QtCore/QTimer>
  <QtCore/QPointer> <QtCore/QByteArray> <QtCore/QHash> <QtCore/QList> <QtCore/QMap>
  <QtCore/QVariant> <QtCore/QDir> <QtCore/QFile> <QtCore/QUrl> <QtWidgets/QWidget>
  <qcoro/qcorotask.h>
  <algorithm> <optional> <vector> <memory> <functional> <variant> <string> <map>)

file(WRITE ${CMAKE_BINARY_DIR}/pch_anchor.cpp "// Builds the shared precompiled header.\n")
add_library(kestrova_pch OBJECT ${CMAKE_BINARY_DIR}/pch_anchor.cpp)
kestrova_flags(kestrova_pch)
target_link_libraries(kestrova_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets QCoro6::Core)
target_precompile_headers(kestrova_pch PRIVATE ${KESTROVA_PCH_HEADERS})
set_target_properties(kestrova_pch PROPERTIES AUTOMOC OFF)

function(kestrova_settings target)
  kestrova_flags(${target})
  target_precompile_headers(${target} REUSE_FROM kestrova_pch)
endfunction()

# The tests' precompiled header adds GoogleTest and the Qt test library (not GoogleMock:
# its ACTION macro breaks code that has a function of that name).
function(kestrova_test_pch)
  add_library(kestrova_test_pch OBJECT ${CMAKE_BINARY_DIR}/pch_anchor.cpp)
  kestrova_flags(kestrova_test_pch)
  target_link_libraries(kestrova_test_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Test QCoro6::Core
    GTest::gtest GTest::gmock)
  target_precompile_headers(kestrova_test_pch PRIVATE ${KESTROVA_PCH_HEADERS}
    <gtest/gtest.h> <QtTest/QSignalSpy> <QtCore/QTemporaryDir>)
  set_target_properties(kestrova_test_pch PROPERTIES AUTOMOC OFF)
endfunction()

# Sources of a folder tree, for a library or test executable.
function(kestrova_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
