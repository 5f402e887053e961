# The programs' images: the tool bar images and program icons built into the
# windows as resources, the program icons drawn at build time as PNG files
# and Windows icon files (build/icons/), the Windows resources (icon and
# version information) of the two window programs, and what an install puts
# on the desktop (.desktop files and the icon theme's icons).

set(QUORVELW_VERSION 3.5.0)
set(MERVIK_VERSION 1.4.0)
set(QUORVEL_ICON_SOURCE_DIR ${CMAKE_SOURCE_DIR}/src/common/ui/icons)
set(QUORVEL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)

file(GLOB QUORVEL_ICON_FILES RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${QUORVEL_ICON_SOURCE_DIR}/*.svg)
qt_add_resources(quorvel_ui app_icons PREFIX /icons BASE src/common/ui/icons FILES ${QUORVEL_ICON_FILES})

# The drawing tool (Qt Gui and Svg, no screen) and what it draws.
add_executable(icon_export src/common/ui/icon_export_main.cpp)
target_link_libraries(icon_export PRIVATE Qt6::Gui Qt6::Svg)
set(QUORVEL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(program_icon_outputs)
foreach(program quorvelw mervik)
  set(outputs ${QUORVEL_ICON_DIR}/${program}.ico)
  foreach(size IN LISTS QUORVEL_ICON_SIZES)
    list(APPEND outputs ${QUORVEL_ICON_DIR}/${program}-${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND icon_export ${QUORVEL_ICON_SOURCE_DIR}/${program}.svg ${QUORVEL_ICON_DIR} ${program}
    DEPENDS icon_export ${QUORVEL_ICON_SOURCE_DIR}/${program}.svg
    COMMENT "Drawing the icons of ${program}")
  list(APPEND program_icon_outputs ${outputs})
endforeach()
add_custom_target(program_icons ALL DEPENDS ${program_icon_outputs})

# The .rc file of a window program, made from packaging/program.rc.in.
function(quorvel_program_rc out name version description)
  set(RC_NAME ${name})
  set(RC_VERSION ${version}.0)
  string(REPLACE "." "," RC_VERSION_COMMAS ${RC_VERSION})
  set(RC_DESCRIPTION "${description}")
  set(RC_PRODUCT "${description}")
  set(RC_ICON ${QUORVEL_ICON_DIR}/${name}.ico)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/program.rc.in ${CMAKE_BINARY_DIR}/${name}.rc @ONLY)
  set(${out} ${CMAKE_BINARY_DIR}/${name}.rc PARENT_SCOPE)
endfunction()
quorvel_program_rc(QUORVELW_RC quorvelw ${QUORVELW_VERSION} "Кворвел для Windows")
quorvel_program_rc(MERVIK_RC mervik ${MERVIK_VERSION} "Регистратор глубины")

# Wires a window program to its icon: the Windows resource on Windows.
function(quorvel_program_icon target rc)
  if(WIN32)
    target_sources(${target} PRIVATE ${rc})
    add_dependencies(${target} program_icons)
  endif()
endfunction()

# cmake --install: the programs, their help, their desktop entries and icons.
include(GNUInstallDirs)
function(quorvel_install_desktop)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/help)
  if(NOT WIN32)
    install(FILES packaging/quorvelw.desktop packaging/mervik.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(program quorvelw mervik)
      install(FILES ${QUORVEL_ICON_SOURCE_DIR}/${program}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
      foreach(size IN LISTS QUORVEL_ICON_SIZES)
        install(FILES ${QUORVEL_ICON_DIR}/${program}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${program}.png)
      endforeach()
    endforeach()
  endif()
endfunction()
