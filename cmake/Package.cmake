# SPDX-License-Identifier: MIT
# The Debian package, made by CPack's DEB generator ("cpack -G DEB", or scripts/package.sh):
# the program and its window module in /usr/lib/ticklane with a link /usr/bin/ticklane,
# the menu entry and icons in /usr/share, the samples in /usr/share/ticklane, where a
# program whose folder is not writable finds them to make the user's own files, and the
# README, copyright and changelog in /usr/share/doc/ticklane, the manual page in
# /usr/share/man/man1. The "user" component of a
# per-user install (the uninstall script, the samples beside the program) is left out: the
# package manager removes what it installed, and nobody writes in /usr/lib/ticklane.
set(TICKLANE_PACKAGE_DOC "${PROJECT_BINARY_DIR}/package-doc")
file(MAKE_DIRECTORY "${TICKLANE_PACKAGE_DOC}")
# Compressed as Debian's tools do: at most, without a name or time in the header, so that
# the same sources make the same package.
execute_process(
    COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/packaging/changelog"
    OUTPUT_FILE "${TICKLANE_PACKAGE_DOC}/changelog.Debian.gz"
    RESULT_VARIABLE gzipped)
execute_process(
    COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/packaging/ticklane.1"
    OUTPUT_FILE "${TICKLANE_PACKAGE_DOC}/ticklane.1.gz"
    RESULT_VARIABLE manGzipped)
if(NOT gzipped EQUAL 0 OR NOT manGzipped EQUAL 0)
    message(WARNING "gzip did not compress the changelog and manual page: the package cannot be made")
endif()
install(FILES ${TICKLANE_PACKAGE_DOC}/ticklane.1.gz DESTINATION /usr/share/man/man1
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/samples/Ticklane.ini ${PROJECT_SOURCE_DIR}/samples/AppSettings.ini
        DESTINATION /usr/share/ticklane COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${TICKLANE_PACKAGE_DOC}/changelog.Debian.gz
        DESTINATION /usr/share/doc/ticklane COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ticklane)
set(CPACK_PACKAGE_VENDOR "The Ticklane developers")
set(CPACK_PACKAGE_CONTACT "Ticklane maintainers <maintainers@users.noreply.c-seed-1fe6de89.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The install scripts see the staging folder as DESTDIR and the folder the program runs
# from as the install prefix, as in any package build.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr/lib/ticklane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr/lib/ticklane)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified deb)
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "starts programs at fixed times of day")
# The long description under the summary line; CPack indents each line as the control
# file wants it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ticklane is a small desktop utility that starts programs at fixed times of
day. The jobs are sections of a task file, each with its command line and a
time for each weekday; while the timer runs, Ticklane looks at them every 25
seconds, starts those whose time has come and can keep a log of each start.
A tray icon leads back to its window, which lists every job with its next
start and last result. The command-line forms --check, --next and --status
need no display.
.
Installed as this package, each user's task file, settings and results live
in ~/.config/ticklane, made from the sample files at the first start.")
# The libraries the program and its window module are linked to, as dpkg-shlibdeps finds
# them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
