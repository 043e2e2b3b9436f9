# The window: the QML module "Quorvel", built from every presentation/ folder under src/ (the C++ models of
# the pages and cards, and their QML), plus the desktop start-up of src/app/presentation. Included from
# src/CMakeLists.txt, so paths are relative to src/. Sources are picked up by folder: a new model or QML
# file needs no edit here.
#
# Static library and plugin: the executable links quorvel_ui and quorvel_uiplugin, and imports the plugin
# (Q_IMPORT_QML_PLUGIN(QuorvelPlugin)). The QML files land flat at qrc:/Quorvel/<File>.qml.
file(GLOB_RECURSE quorvel_ui_cpp CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
file(GLOB_RECURSE quorvel_ui_qml CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.qml")
list(FILTER quorvel_ui_cpp INCLUDE REGEX "/presentation/")
list(FILTER quorvel_ui_qml INCLUDE REGEX "/presentation/")

set(quorvel_ui_qml_relative)
foreach(file IN LISTS quorvel_ui_qml)
  get_filename_component(name "${file}" NAME)
  file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${file}")
  set_source_files_properties("${relative}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
  # Singletons are named after what they hold: Icons (glyph names), AppTheme (colours).
  if(name MATCHES "^(Icons|AppTheme)\\.qml$")
    set_source_files_properties("${relative}" PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
  list(APPEND quorvel_ui_qml_relative "${relative}")
endforeach()

# The logo, drawn in assets/icons/logo-transparent.svg and exported to the PNG beside it.
set(quorvel_logo "${PROJECT_SOURCE_DIR}/assets/icons/logo-transparent.png")
set_source_files_properties("${quorvel_logo}" PROPERTIES QT_RESOURCE_ALIAS "assets/icons/logo-transparent.png")

qt_add_library(quorvel_ui STATIC)
set_target_properties(quorvel_ui PROPERTIES AUTOMOC ON)
qt_add_qml_module(quorvel_ui
  URI Quorvel
  VERSION 1.0
  OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/qml/Quorvel"
  QML_FILES ${quorvel_ui_qml_relative}
  SOURCES ${quorvel_ui_cpp}
  RESOURCES "${quorvel_logo}")

# The Material Icons font comes from Debian (fonts-material-design-icons-iconfont) and is embedded, so the
# program does not depend on the fonts installed where it runs. Elsewhere (Windows), give the same file with
# -DQUORVEL_ICON_FONT=<path of MaterialIcons-Regular.ttf>.
find_file(QUORVEL_ICON_FONT MaterialIcons-Regular.ttf
  PATHS /usr/share/fonts/truetype/material-design-icons-iconfont REQUIRED NO_DEFAULT_PATH)
set_source_files_properties("${QUORVEL_ICON_FONT}" PROPERTIES QT_RESOURCE_ALIAS "MaterialIcons-Regular.ttf")
qt_add_resources(quorvel_ui quorvel_icon_font PREFIX "/Quorvel/fonts" FILES "${QUORVEL_ICON_FONT}")

# The generated type registration includes the models' headers by their file name.
set(quorvel_ui_header_dirs)
foreach(file IN LISTS quorvel_ui_cpp)
  get_filename_component(dir "${file}" DIRECTORY)
  list(APPEND quorvel_ui_header_dirs "${dir}")
endforeach()
list(REMOVE_DUPLICATES quorvel_ui_header_dirs)
target_include_directories(quorvel_ui PRIVATE ${quorvel_ui_header_dirs})

target_link_libraries(quorvel_ui PUBLIC
  quorvel_app quorvel_qt_platform
  Qt6::Gui Qt6::Network Qt6::Qml Qt6::Quick Qt6::QuickControls2
  PkgConfig::QRENCODE)
