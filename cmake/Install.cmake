# Installed layout: the program in bin/ and its shipped files in
# share/havrik beside it, the place the program looks for them relative to
# itself, so any prefix works. The desktop files go where desktops look.
include(GNUInstallDirs)

set(HAVRIK_APP_ID "org.havrik.Havrik")
set(HAVRIK_DIST "${CMAKE_SOURCE_DIR}/dist")
# The package's maintainer address. The project publishes none yet, so the
# default is under the reserved .invalid domain, which names nobody's
# mailbox; a packager sets a real one.
set(HAVRIK_MAINTAINER_MAIL "maintainer@havrik.invalid" CACHE STRING "Maintainer address of the Debian package")

install(TARGETS havrik RUNTIME DESTINATION bin)
# The build's copy, so the pictures drawn at build time come along.
install(DIRECTORY "${HAVRIK_SHARE_OUT}/" DESTINATION share/havrik)
install(FILES "${HAVRIK_DIST}/${HAVRIK_APP_ID}.desktop" DESTINATION share/applications)
install(FILES "${HAVRIK_DIST}/${HAVRIK_APP_ID}.metainfo.xml" DESTINATION share/metainfo)
install(FILES "${HAVRIK_DIST}/icons/havrik.svg" DESTINATION share/icons/hicolor/scalable/apps
        RENAME "${HAVRIK_APP_ID}.svg")
foreach(size 16 32 48 64 128 256)
  install(FILES "${HAVRIK_DIST}/icons/havrik-${size}.png" DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME "${HAVRIK_APP_ID}.png")
endforeach()
# Debian wants manual pages and changelogs compressed; gzip -n keeps the
# package reproducible.
function(havrik_install_gzipped target source name destination)
  set(out "${CMAKE_BINARY_DIR}/${name}")
  add_custom_command(OUTPUT "${out}" COMMAND gzip -9 -n -c "${source}" > "${out}" DEPENDS "${source}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${out}")
  install(FILES "${out}" DESTINATION "${destination}")
endfunction()
havrik_install_gzipped(havrik_manpage "${HAVRIK_DIST}/havrik.1" havrik.1.gz share/man/man1)
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/THIRD-PARTY" "${HAVRIK_DIST}/copyright"
        DESTINATION share/doc/havrik)

# The package's changelog, one entry per release of the metainfo (whose
# releases follow the program's changelog; a test holds them together).
file(STRINGS "${HAVRIK_DIST}/${HAVRIK_APP_ID}.metainfo.xml" havrik_releases REGEX "<release ")
set(havrik_debian_changelog "")
foreach(line IN LISTS havrik_releases)
  string(REGEX MATCH "version=\"([^\"]+)\"" _ "${line}")
  set(rel_version "${CMAKE_MATCH_1}")
  string(REGEX MATCH "date=\"([^\"]+)\"" _ "${line}")
  execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1}" OUTPUT_VARIABLE rel_date OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(APPEND havrik_debian_changelog
    "havrik (${rel_version}) unstable; urgency=medium\n\n"
    "  * Release ${rel_version}: see /usr/share/havrik/changelog.html.\n\n"
    " -- HAVRIK developers <${HAVRIK_MAINTAINER_MAIL}>  ${rel_date}\n\n")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/debian-changelog" "${havrik_debian_changelog}")
havrik_install_gzipped(havrik_doc_changelog "${CMAKE_BINARY_DIR}/debian-changelog" changelog.gz share/doc/havrik)
install(FILES "${HAVRIK_DIST}/lintian/havrik" DESTINATION share/lintian/overrides)

# The Debian package (scripts/package). Its library dependencies are read
# from the program by dpkg-shlibdeps; the programs it calls are named here.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "havrik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "HAVRIK developers")
set(CPACK_PACKAGE_CONTACT "HAVRIK developers <${HAVRIK_MAINTAINER_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "logbook for the amateur-radio station")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${HAVRIK_DIST}/description.txt")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "hamradio")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# sensible-browser and xdg-open show web pages and help; the hamlib daemons
# drive the rig and the rotator; Qt needs its platform plugins to show a
# window at all.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libhamlib-utils, xdg-utils, sensible-utils, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-server")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "trustedqsl, cwdaemon, xplanet")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
