# Common settings for every target of ours: warnings, definitions and the shared
# precompiled headers. Sources are gathered per folder, so adding a file needs no
# edit here (re-run cmake, or let CONFIGURE_DEPENDS notice).

option(KESTROVA_FULL_DEBUG_INFO "Full debug information (local variables) instead of line tables" OFF)
option(KESTROVA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
# Unity builds compile a target's sources in batches of neighbouring files, so the
# templates and inline functions (records, Qt, QCoro) that every unit instantiates are
# compiled once per batch instead of once per file: about half the compile time.
option(KESTROVA_UNITY_BUILD "Compile sources in batches (unity build)" ON)
set(KESTROVA_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch")

# Line tables are enough for backtraces and cost a third less compile time than -g.
if(NOT KESTROVA_FULL_DEBUG_INFO)
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer over every target, for a build folder of
# its own: they catch a coroutine or callback that outlives what it reads, which an
# optimised build turns into wrong answers rather than crashes. clang needs its runtime
# (Debian: libclang-rt-19-dev).
option(KESTROVA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KESTROVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links the large test programs several times faster than the default linker.
find_program(KESTROVA_LLD ld.lld)
if(KESTROVA_LLD)
  add_link_options(-fuse-ld=lld)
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
  # Inline members stay out of the libraries' dynamic symbol tables, and every function
  # gets its own section so the linker can drop and fold what nothing calls.
  target_compile_options(${target} PRIVATE -fvisibility-inlines-hidden -ffunction-sections -fdata-sections)
  if(KESTROVA_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ collects its garbage from a few hundred megabytes on; our batches peak near 2 GB,
  # and letting the heap grow to 1 GB before the first collection saves a fifth of the
  # compile time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE --param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
  endif()
  # libstdc++ 12's stable_sort calls its own deprecated get_temporary_buffer, and clang
  # reports that at every instantiation with a type of ours.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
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

# Batches follow the sorted file list, so a batch holds neighbouring files. Names at file
# scope (anonymous namespaces, statics, using-directives) must not clash with those of
# the neighbours: name them after the file's class. A file with the house text helper
# (`kLocPage` and `loc`, which every such file names alike) is compiled on its own.
function(kestrova_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${KESTROVA_UNITY_BUILD}
    UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${KESTROVA_UNITY_BATCH_SIZE})
  if(NOT KESTROVA_UNITY_BUILD)
    return()
  endif()
  # g++ takes an included source for a header and warns about every test fixture of an
  # anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      file(STRINGS ${source} page_helper REGEX "kLocPage" LIMIT_COUNT 1)
      if(page_helper)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

set(KESTROVA_LIBRARY_SYMBOLS ${CMAKE_CURRENT_LIST_DIR}/library_symbols.map)

function(kestrova_settings target)
  kestrova_flags(${target})
  kestrova_unity(${target})
  target_precompile_headers(${target} REUSE_FROM kestrova_pch)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${KESTROVA_LIBRARY_SYMBOLS}")
    target_link_options(${target} PRIVATE "LINKER:-z,keep-text-section-prefix" "LINKER:--gc-sections")
    if(KESTROVA_LLD)
      target_link_options(${target} PRIVATE "LINKER:--icf=safe")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KESTROVA_LIBRARY_SYMBOLS})
  endif()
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
