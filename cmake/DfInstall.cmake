# Installing the suite like any program of the distribution:
#
#   df_install_program(target
#       [DESKTOP "Display name" COMMENT "what it does" CATEGORIES "Utility;HamRadio;"
#        KEYWORDS "word;word;" MIMETYPES "type/a;type/b;"])
#
# installs the program into bin/, makes its manual page from its own --help and --version
# (help2man, at build time, with the ENVIRONMENT and FILES sections every program shares) into
# share/man/man1/ compressed, and for a windowed program a menu entry
# (share/applications/<target>.desktop) and an icon (share/icons/hicolor/scalable/apps/).
# With MIMETYPES the entry opens a file ("<target> %f") of those types.
#
# Everything installed belongs to the component "programs" (the package dfsuite) unless it
# names DF_DATA_COMPONENT (the architecture-independent package dfsuite-data).
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)
set(DF_DATA_COMPONENT data)

find_program(DF_HELP2MAN help2man)
if(NOT DF_HELP2MAN)
  message(STATUS "help2man not found: no manual pages")
endif()

set(DF_SUITE_SHARE "${CMAKE_INSTALL_DATADIR}/dfsuite")
set(DF_SUITE_DOC "${CMAKE_INSTALL_DATADIR}/doc/dfsuite")

function(df_install_program target)
  # Lists ("a;b;") are multi-value arguments: a one-value one would keep only the first item.
  cmake_parse_arguments(P "" "DESKTOP;COMMENT;COLOR" "CATEGORIES;KEYWORDS;MIMETYPES" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(DF_HELP2MAN)
    set(page "${CMAKE_BINARY_DIR}/man/${target}.1")
    set(sections "${PROJECT_SOURCE_DIR}/packaging/man/common.h2m")
    # gzip -n: no name or time stamp in the compressed page, so that builds are reproducible.
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
              timeout 60 ${DF_HELP2MAN} --no-info --no-discard-stderr --section=1
              "--name=${P_COMMENT}" --include=${sections} --output=${page}
              $<TARGET_FILE:${target}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${target} ${sections}
      COMMENT "Manual page of ${target}"
      VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  if(P_DESKTOP)
    if(NOT P_CATEGORIES)
      set(P_CATEGORIES Utility HamRadio)
    endif()
    if(NOT P_COLOR)
      set(P_COLOR "#2d5f8b")
    endif()
    set(DF_DESKTOP_NAME "${P_DESKTOP}")
    set(DF_DESKTOP_COMMENT "${P_COMMENT}")
    set(DF_DESKTOP_EXEC "${target}")
    set(DF_DESKTOP_ARGS "")
    set(DF_DESKTOP_MIME "")
    if(P_MIMETYPES)
      set(DF_DESKTOP_ARGS " %f")
      list(JOIN P_MIMETYPES ";" DF_DESKTOP_MIME)
      set(DF_DESKTOP_MIME "MimeType=${DF_DESKTOP_MIME};")
    endif()
    list(JOIN P_KEYWORDS ";" DF_DESKTOP_KEYWORDS)
    set(DF_DESKTOP_KEYWORDS "radio;direction finding;DF;bearing;${DF_DESKTOP_KEYWORDS};")
    list(JOIN P_CATEGORIES ";" DF_DESKTOP_CATEGORIES)
    string(APPEND DF_DESKTOP_CATEGORIES ";")
    string(SUBSTRING "${target}" 0 1 DF_ICON_LETTER)
    set(DF_ICON_COLOR "${P_COLOR}")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop/program.desktop.in
                   ${CMAKE_BINARY_DIR}/desktop/${target}.desktop @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/icons/program.svg.in
                   ${CMAKE_BINARY_DIR}/icons/${target}.svg @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/desktop/${target}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_BINARY_DIR}/icons/${target}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
endfunction()
