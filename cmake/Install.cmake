# SPDX-License-Identifier: MIT
# A per-user install. The program and its task and settings files share one folder (the
# program reads them from its own folder); a link puts it on the user's PATH, and a desktop
# entry and icons in the XDG places put it in the application menu. The "autostart"
# component, installed only on request, starts it at login with its timer running. Every
# file put outside the task and settings files, and every folder the install made, is
# listed in installed-files.txt, which uninstall.sh reads. Everything is taken from the
# source tree and the built program alone: "cmake --install --strip" strips the program.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/ticklane" CACHE PATH
        "Install folder of the program and its task file" FORCE)
endif()

# An install folder or home that cannot serve stops the install before anything is copied.
install(CODE "set(TICKLANE_PART check)")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUserPlaces.cmake)
install(TARGETS ticklane RUNTIME DESTINATION .)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/uninstall.sh DESTINATION .)

# The samples only where no task or settings file is yet: installing again never
# overwrites the user's own.
install(CODE "
    set(SOURCE_DIR \"${PROJECT_SOURCE_DIR}/samples\")
    set(TARGET_DIR \"\${CMAKE_INSTALL_PREFIX}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/PlaceSamples.cmake)

install(CODE "
    set(TICKLANE_ICON_DIR \"${PROJECT_SOURCE_DIR}/resources/icon\")
    set(TICKLANE_PART desktop)")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUserPlaces.cmake)

install(CODE "set(TICKLANE_PART autostart)" COMPONENT autostart EXCLUDE_FROM_ALL)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUserPlaces.cmake
        COMPONENT autostart EXCLUDE_FROM_ALL)
