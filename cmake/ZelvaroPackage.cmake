# Desktop integration (icons, metainfo, man pages, shell completion) and the Debian package
# that `cpack -G DEB` makes from the install.


if(ZELVARO_BUILD_GUI)
  # PNG icons drawn from the same artwork as the SVG, for desktops that do not read SVG.
  set(icon_sizes 16 22 24 32 48 64 128 256)
  set(icon_files)
  foreach(size IN LISTS icon_sizes)
    list(APPEND icon_files ${CMAKE_BINARY_DIR}/icons/${size}/zelvaro.png)
  endforeach()
  add_custom_command(OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:zelvaro-icons> ${CMAKE_BINARY_DIR}/icons ${icon_sizes}
    DEPENDS zelvaro-icons
    COMMENT "Drawing the PNG icons")
  add_custom_target(zelvaro_icons ALL DEPENDS ${icon_files})
  foreach(size IN LISTS icon_sizes)
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}/zelvaro.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()

  configure_file(${CMAKE_SOURCE_DIR}/packaging/com.zelvaro.Zelvaro.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/com.zelvaro.Zelvaro.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/com.zelvaro.Zelvaro.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Man pages go in compressed, as Debian keeps them.
find_program(ZELVARO_GZIP gzip)
set(man_pages zelvaro.1 zelvaro-cli.1)
if(NOT ZELVARO_BUILD_GUI)
  set(man_pages zelvaro-cli.1)
endif()
foreach(page IN LISTS man_pages)
  set(source ${CMAKE_SOURCE_DIR}/packaging/${page})
  if(ZELVARO_GZIP)
    set(target ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${target}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${ZELVARO_GZIP} -9 -n -c ${source} > ${target}
      DEPENDS ${source} VERBATIM)
    list(APPEND man_targets ${target})
  else()
    set(target ${source})
  endif()
  install(FILES ${target} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(zelvaro_man_pages ALL DEPENDS ${man_targets})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/zelvaro-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelvaro-cli)

set(CPACK_PACKAGE_NAME zelvaro)
set(CPACK_PACKAGE_VENDOR Zelvaro)
set(CPACK_PACKAGE_CONTACT "Zelvaro <packages@zelvaro.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Make web pages in bulk from a list of keywords")
set(CPACK_PACKAGE_DESCRIPTION
  "Zelvaro makes one web page per keyword from page templates, articles, content blocks and\n\
lines of text, with links between the pages and an index page. It comes as a desktop program\n\
(zelvaro) and a command-line program (zelvaro-cli) over one engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZELVARO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: Qt's platform plugins, loaded at run time, and the SVG reader
# for the sharp icon (the window draws its own without it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libqt6svg6)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
