include(GNUInstallDirs)

# The programs go to bin and their sample material to share/zelvaro/Presets, where they look for
# it when no Presets folder sits beside them.
set(ZELVARO_PRESETS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zelvaro/Presets)

function(zelvaro_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Shown in the About box and the AppStream metainfo.
set(ZELVARO_LICENSE "MIT" CACHE STRING "SPDX identifier of the licence the programs are under")
set(ZELVARO_HOMEPAGE "https://www.zelvaro.com/")
