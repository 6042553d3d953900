# Common settings for every target of ours: warnings, definitions and the shared
# precompiled Qt header. Sources are gathered per folder, so adding a file needs no
# edit here (re-run cmake, or let CONFIGURE_DEPENDS notice).

add_library(kestrova_pch INTERFACE)
target_precompile_headers(kestrova_pch INTERFACE
  <QtCore/QString>
  <QtCore/QObject>
  <QtCore/QDateTime>
  <QtCore/QTimer>
  <QtCore/QPointer>
  <QtCore/QByteArray>
  <QtCore/QHash>
  <QtCore/QList>
  <optional>
  <vector>
  <memory>
  <functional>
  <variant>)

function(kestrova_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
  target_link_libraries(${target} PRIVATE kestrova_pch)
endfunction()

# Sources of a folder tree, for a library or test executable.
function(kestrova_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
