# SPDX-License-Identifier: MIT
# Run by "cmake --install": the parts of a per-user install that lie outside the install
# folder, placed from the HOME and XDG_* settings of the user who installs. TICKLANE_PART
# is "check" (only the checks of the install folder and home), "desktop" (the link,
# desktop entry and icon) or "autostart" (the login entry). With DESTDIR set (a package
# build) they are staged below it in the system's places instead, with no manifest.

set(prefix "${CMAKE_INSTALL_PREFIX}")
set(program "${prefix}/ticklane")
set(manifest "${prefix}/installed-files.txt")

if(NOT IS_ABSOLUTE "${prefix}")
    message(FATAL_ERROR "The install folder must be an absolute path: ${prefix}")
endif()
# A desktop entry's Exec line gives these characters meanings of their own.
if(prefix MATCHES "[\"`$\\\\%;\n]")
    message(FATAL_ERROR "The install folder must not hold \", `, $, \\, %, ; or a line break: ${prefix}")
endif()
set(stage "$ENV{DESTDIR}")
if(stage STREQUAL "" AND "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "HOME is not set: there is no home folder to install into")
endif()

# The folders on the way to path that do not exist yet, up to one that does (never the
# home folder itself), added to the list named out: the install makes them, so the
# uninstall may remove them again once they are empty.
function(new_folders out path)
    set(found "${${out}}")
    set(folder "${path}")
    while(NOT EXISTS "${folder}" AND NOT folder STREQUAL "$ENV{HOME}")
        list(APPEND found "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(TICKLANE_PART STREQUAL "check")
    # Taken before the program is copied, which makes the install folder.
    set(TICKLANE_NEW_FOLDERS "")
    if(stage STREQUAL "")
        new_folders(TICKLANE_NEW_FOLDERS "${prefix}")
    endif()
    return()
endif()

# An XDG_* setting counts only when it is an absolute path.
function(xdg_place out variable fallback)
    set(value "$ENV{${variable}}")
    if(NOT IS_ABSOLUTE "${value}")
        set(value "$ENV{HOME}/${fallback}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
xdg_place(dataHome XDG_DATA_HOME .local/share)
xdg_place(configHome XDG_CONFIG_HOME .config)
set(binLink "$ENV{HOME}/.local/bin/ticklane")
# A package's files go where every user's desktop finds them; the entries name the
# program where it will run, not where it is staged.
if(NOT stage STREQUAL "")
    if(TICKLANE_PART STREQUAL "autostart")
        message(FATAL_ERROR "An autostart entry is one user's choice: it cannot be staged in DESTDIR")
    endif()
    set(dataHome "${stage}/usr/share")
    set(binLink "${stage}/usr/bin/ticklane")
endif()
set(desktopEntry "${dataHome}/applications/ticklane.desktop")
set(iconTheme "${dataHome}/icons/hicolor")
if(NOT stage STREQUAL "")
    set(iconTheme "/usr/share/icons/hicolor") # file(INSTALL) puts DESTDIR before it itself
endif()
set(autostartEntry "${configHome}/autostart/ticklane.desktop")

# The manifest keeps what earlier installs into this folder recorded, so that an
# uninstall also finds an autostart entry made by an install before the last one.
set(recorded "")
if(stage STREQUAL "" AND EXISTS "${manifest}")
    file(STRINGS "${manifest}" recorded)
endif()
function(record kind path)
    set(line "${kind}\t${path}")
    list(FIND recorded "${line}" at)
    if(at EQUAL -1)
        list(APPEND recorded "${line}")
        set(recorded "${recorded}" PARENT_SCOPE)
    endif()
endfunction()

# A desktop entry that starts the program with the given arguments (none, or "--start").
function(write_entry path arguments)
    set(content "[Desktop Entry]
Type=Application
Name=Ticklane
GenericName=Job starter
Comment=Starts programs at fixed times of day
Exec=\"${program}\"${arguments}
Icon=ticklane
Terminal=false
Categories=Utility;
Keywords=schedule;timer;job;cron;
")
    file(WRITE "${path}" "${content}")
    message(STATUS "Installing: ${path}")
endfunction()

record(file "${program}")
record(file "${prefix}/libticklane_window.so")
record(file "${prefix}/uninstall.sh")

set(newFolders "${TICKLANE_NEW_FOLDERS}")
if(TICKLANE_PART STREQUAL "desktop")
    get_filename_component(binFolder "${binLink}" DIRECTORY)
    new_folders(newFolders "${binFolder}")
    file(MAKE_DIRECTORY "${binFolder}")
    if(EXISTS "${binLink}" AND NOT IS_SYMLINK "${binLink}")
        message(WARNING "${binLink} is a file of yours, not a link: it is left as it is")
    else()
        file(REMOVE "${binLink}")
        # A package's link to a program in the same top-level folder (/usr/bin to
        # /usr/lib/ticklane) is relative, as Debian's policy has it; one to /opt absolute.
        set(target "${program}")
        if(NOT stage STREQUAL "" AND program MATCHES "^/usr/")
            file(RELATIVE_PATH target "/usr/bin" "${program}")
        endif()
        file(CREATE_LINK "${target}" "${binLink}" SYMBOLIC)
        message(STATUS "Installing: ${binLink} -> ${target}")
        record(link "${binLink}")
    endif()

    get_filename_component(entryFolder "${desktopEntry}" DIRECTORY)
    new_folders(newFolders "${entryFolder}")
    write_entry("${desktopEntry}" "")
    record(file "${desktopEntry}")
    # The program's own 32-pixel icon, and the same clock drawn for the other sizes.
    foreach(size 16 24 32 48 64 128)
        set(icon "${TICKLANE_ICON_DIR}/hicolor/${size}x${size}/ticklane.png")
        if(size EQUAL 32)
            set(icon "${TICKLANE_ICON_DIR}/101.png")
        endif()
        new_folders(newFolders "${iconTheme}/${size}x${size}/apps")
        file(INSTALL "${icon}" DESTINATION "${iconTheme}/${size}x${size}/apps"
             RENAME ticklane.png)
        record(file "${iconTheme}/${size}x${size}/apps/ticklane.png")
    endforeach()
    new_folders(newFolders "${iconTheme}/scalable/apps")
    file(INSTALL "${TICKLANE_ICON_DIR}/hicolor/scalable/ticklane.svg"
         DESTINATION "${iconTheme}/scalable/apps")
    record(file "${iconTheme}/scalable/apps/ticklane.svg")

    # An update keeps an autostart entry an earlier install made, pointing at this program.
    list(FIND recorded "file\t${autostartEntry}" at)
    if(NOT at EQUAL -1 AND EXISTS "${autostartEntry}")
        write_entry("${autostartEntry}" " --start")
    endif()
elseif(TICKLANE_PART STREQUAL "autostart")
    get_filename_component(autostartFolder "${autostartEntry}" DIRECTORY)
    new_folders(newFolders "${autostartFolder}")
    # Started at login, the timer runs at once: the user asked for the jobs to run.
    write_entry("${autostartEntry}" " --start")
    record(file "${autostartEntry}")
else()
    message(FATAL_ERROR "Unknown install part '${TICKLANE_PART}'")
endif()

foreach(folder IN LISTS newFolders)
    record(dir "${folder}")
endforeach()

if(stage STREQUAL "")
    list(JOIN recorded "\n" lines)
    file(WRITE "${manifest}" "${lines}\n")
endif()
