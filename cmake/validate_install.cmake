# cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DPREFIX=<prefix> -DAPP_ID=<id> -DVERSION=<version> -DSIZES=<a;b> -P validate_install.cmake
# Installs the build into WORK_DIR as DESTDIR under its configured prefix, then checks every file
# landed and that desktop-file-validate and appstreamcli validate accept the desktop entry and
# the metainfo. Fails naming what is wrong.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${WORK_DIR}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${code}):\n${output}")
endif()

set(root "${WORK_DIR}${PREFIX}")
set(desktop "${root}/share/applications/hushwave.desktop")
set(metainfo "${root}/share/metainfo/${APP_ID}.metainfo.xml")
set(expected "${root}/bin/hushwave" "${desktop}" "${metainfo}")
foreach(size IN LISTS SIZES)
  list(APPEND expected "${root}/share/icons/hicolor/${size}x${size}/apps/hushwave.png")
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed program is the real one.
execute_process(COMMAND "${root}/bin/hushwave" --version RESULT_VARIABLE code OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT code EQUAL 0 OR NOT output STREQUAL "Hushwave ${VERSION}\n")
  message(FATAL_ERROR "the installed hushwave --version said (${code}): ${output}")
endif()

# The entry starts the installed program under the prefix.
file(STRINGS "${desktop}" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=${PREFIX}/bin/hushwave")
  message(FATAL_ERROR "the desktop entry runs '${exec}', not ${PREFIX}/bin/hushwave")
endif()

foreach(tool desktop-file-validate appstreamcli)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "${tool} is missing: run scripts/bootstrap (desktop-file-utils, appstream)")
  endif()
endforeach()
execute_process(COMMAND "${found_desktop-file-validate}" "${desktop}" RESULT_VARIABLE code OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate refused ${desktop}:\n${output}")
endif()
execute_process(COMMAND "${found_appstreamcli}" validate --no-net --explain "${metainfo}" RESULT_VARIABLE code
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate refused ${metainfo}:\n${output}")
endif()
message(STATUS "installed and valid:\n${output}")
file(REMOVE_RECURSE "${WORK_DIR}")
