# SPDX-License-Identifier: MIT
# A per-user install. The program and its task and settings files share one folder (the
# program reads them from its own folder); a link puts it on the user's PATH, and a desktop
# entry and icons in the XDG places put it in the application menu. The "autostart"
# component, installed only on request, starts it at login with its timer running. Every
# file put outside the task and settings files, and every folder the install made, is
# listed in installed-files.txt, which uninstall.sh reads. Everything is taken from the
# source tree and the built program alone: "cmake --install --strip" strips the program.
#
# The default install folder is ~/.local/opt/ticklane of whoever runs the install, worked out
# then and not when the build is configured: a build folder configured by one user, or under
# another HOME, installs into the home of the user installing. A folder given at configure
# time (-DCMAKE_INSTALL_PREFIX) or to "cmake --install --prefix" is used as it is. With
# DESTDIR set (a package build), everything is staged below DESTDIR, the desktop entry and
# icons in <DESTDIR>/usr/share and a link in <DESTDIR>/usr/bin, naming the program where it
# will run; nothing goes into anyone's home and no manifest is written.
set(TICKLANE_USER_PREFIX "~/.local/opt/ticklane")
set(TICKLANE_PREFIX_HELP "Install folder of the program and its task file")
# A build folder configured before kept its configuring user's home as the prefix.
# A STRING, not a PATH: CMake would expand the "~" of a PATH at once.
get_property(prefix_help CACHE CMAKE_INSTALL_PREFIX PROPERTY HELPSTRING)
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR
   (prefix_help MATCHES "^${TICKLANE_PREFIX_HELP}" AND
    CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}/.local/opt/ticklane"))
    set(CMAKE_INSTALL_PREFIX "${TICKLANE_USER_PREFIX}" CACHE STRING
        "${TICKLANE_PREFIX_HELP} (${TICKLANE_USER_PREFIX}: the installing user's)" FORCE)
endif()
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"${TICKLANE_USER_PREFIX}\")
        if(\"\$ENV{HOME}\" STREQUAL \"\")
            message(FATAL_ERROR \"HOME is not set: there is no home folder to install into\")
        endif()
        set(CMAKE_INSTALL_PREFIX \"\$ENV{HOME}/.local/opt/ticklane\")
    endif()")

# An install folder or home that cannot serve stops the install before anything is copied.
install(CODE "set(TICKLANE_PART check)")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUserPlaces.cmake)
# The window module lies beside the program, where the program looks for it.
install(TARGETS ticklane ticklane_window RUNTIME DESTINATION . LIBRARY DESTINATION .)
# The parts of an install into a folder of the user's (the "user" component: what a
# "cmake --install" installs along with the rest, and the Debian package leaves out):
# the uninstall script, and the samples beside the program only where no task or settings
# file is yet, so that installing again never overwrites the user's own.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/uninstall.sh DESTINATION . COMPONENT user)
install(CODE "
    set(SOURCE_DIR \"${PROJECT_SOURCE_DIR}/samples\")
    set(TARGET_DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")" COMPONENT user)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/PlaceSamples.cmake COMPONENT user)

install(CODE "
    set(TICKLANE_ICON_DIR \"${PROJECT_SOURCE_DIR}/resources/icon\")
    set(TICKLANE_PART desktop)")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUserPlaces.cmake)

install(CODE "set(TICKLANE_PART autostart)" COMPONENT autostart EXCLUDE_FROM_ALL)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUserPlaces.cmake
        COMPONENT autostart EXCLUDE_FROM_ALL)
