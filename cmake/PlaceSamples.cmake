# SPDX-License-Identifier: MIT
# Copies each sample file into TARGET_DIR unless a file of that name is already there.
foreach(name Ticklane.ini AppSettings.ini)
    if(NOT EXISTS "${TARGET_DIR}/${name}")
        file(COPY "${SOURCE_DIR}/${name}" DESTINATION "${TARGET_DIR}")
    endif()
endforeach()
