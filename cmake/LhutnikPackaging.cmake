# Installing Lhůtník as a Linux desktop program, and its Debian package (cpack -G DEB, which
# scripts/package.sh runs):
#
#   bin/lhutnik, bin/kdb                         the host program and the database tool
#   lib/<multiarch>/lhutnik/liblhutnik.so        the module, in a private library folder
#   share/applications, share/icons/hicolor      the menu entry and its icon (SVG and PNGs)
#   share/metainfo                               the AppStream description
#   share/man/man1                               lhutnik(1), kdb(1)
#   share/bash-completion/completions/kdb        completion of kdb's commands and options
#   lib/systemd/user                             the morning report as a user timer
#   share/doc/lhutnik                            copyright, changelog
#
# The PNG icons are drawn from the SVG with rsvg-convert; the manual pages, the changelog and the
# AppStream file get the project's version, and the first two are compressed as Debian wants.

set(LHUTNIK_APP_ID cz.lhutnik.Lhutnik)
set(lhutnik_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(lhutnik_generated ${CMAKE_BINARY_DIR}/packaging)

find_program(LHUTNIK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(LHUTNIK_GZIP gzip REQUIRED)

set(lhutnik_icon_sizes 16 24 32 48 64 128 256)
set(lhutnik_generated_files)
foreach(size IN LISTS lhutnik_icon_sizes)
  set(png ${lhutnik_generated}/icons/${size}x${size}/${LHUTNIK_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lhutnik_generated}/icons/${size}x${size}
    COMMAND ${LHUTNIK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${lhutnik_packaging}/${LHUTNIK_APP_ID}.svg
    DEPENDS ${lhutnik_packaging}/${LHUTNIK_APP_ID}.svg VERBATIM)
  list(APPEND lhutnik_generated_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Compresses the packaging file Name into the build's packaging folder as Name.gz (no name or
# time inside, so the same text gives the same bytes).
function(lhutnik_compress source name)
  add_custom_command(OUTPUT ${lhutnik_generated}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lhutnik_generated}
    COMMAND sh -c "${LHUTNIK_GZIP} -9nc '${source}' > '${lhutnik_generated}/${name}.gz'"
    DEPENDS ${source} VERBATIM)
  set(lhutnik_generated_files ${lhutnik_generated_files} ${lhutnik_generated}/${name}.gz PARENT_SCOPE)
endfunction()

foreach(page lhutnik.1 kdb.1 changelog)
  configure_file(${lhutnik_packaging}/${page}.in ${lhutnik_generated}/${page} @ONLY)
  lhutnik_compress(${lhutnik_generated}/${page} ${page})
endforeach()
configure_file(${lhutnik_packaging}/${LHUTNIK_APP_ID}.metainfo.xml.in ${lhutnik_generated}/${LHUTNIK_APP_ID}.metainfo.xml
  @ONLY)
add_custom_target(lhutnik_packaging_files ALL DEPENDS ${lhutnik_generated_files})

install(TARGETS lhutnik_host kdb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lhutnik LIBRARY DESTINATION ${LHUTNIK_MODULE_INSTALL_DIR} NAMELINK_SKIP)
install(FILES ${lhutnik_packaging}/${LHUTNIK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${lhutnik_packaging}/${LHUTNIK_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${lhutnik_generated}/${LHUTNIK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${lhutnik_generated}/lhutnik.1.gz ${lhutnik_generated}/kdb.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${lhutnik_packaging}/kdb.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kdb)
install(FILES ${lhutnik_packaging}/lhutnik-report.service ${lhutnik_packaging}/lhutnik-report.timer
  DESTINATION lib/systemd/user)
install(FILES ${lhutnik_packaging}/copyright ${lhutnik_generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lhutnik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lhůtník developers")
set(CPACK_PACKAGE_CONTACT "Lhůtník maintainers <maintainers@users.noreply.c-seed-269828ed.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "goods receipt and expiry-date tracker for shops")
# Lines of at most 80 characters; CPack indents them and marks the empty one.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Lhůtník records every delivery a shop or warehouse receives, with the use-by\n"
  "and best-before dates and the days before them at which a warning falls due.\n"
  "A catalog completes known products from their EAN or registration number,\n"
  "typed or read by a serial barcode scanner, and a grid lists and filters what\n"
  "was received.\n"
  "\n"
  "The receipts live in the program's own single-file database, which several\n"
  "tills may share. The kdb tool looks into and maintains its files, and the\n"
  "report command tells every morning what has expired or is due.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
