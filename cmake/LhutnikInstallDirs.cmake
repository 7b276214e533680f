# Where an installed Lhůtník keeps its parts, relative to the installation prefix. The module
# goes into a private library folder (on Debian the multiarch one, whatever the prefix), which
# the host program finds from its own folder: an installation can be moved or unpacked anywhere.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(LHUTNIK_MODULE_INSTALL_DIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/lhutnik")
else()
  set(LHUTNIK_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/lhutnik")
endif()
file(RELATIVE_PATH LHUTNIK_MODULE_FROM_BINDIR "/${CMAKE_INSTALL_BINDIR}" "/${LHUTNIK_MODULE_INSTALL_DIR}")
