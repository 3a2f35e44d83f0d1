include(GNUInstallDirs)

# Both programs live in one folder of their own with Presets beside them; bin gets links, and
# the programs find their folder through them.
set(ZELVARO_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zelvaro)

function(zelvaro_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${ZELVARO_INSTALL_DIR})
  file(RELATIVE_PATH link_target /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${ZELVARO_INSTALL_DIR}/${target})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${target}\")
    file(CREATE_LINK \"${link_target}\" \"\${bin}/${target}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${target} -> ${link_target}\")
  ")
endfunction()
