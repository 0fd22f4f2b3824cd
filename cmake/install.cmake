# `make install`: the host, its desktop entry, its icons in the hicolor theme and its AppStream
# metainfo, under CMAKE_INSTALL_PREFIX (the Makefile's PREFIX, default /usr/local).
include(GNUInstallDirs)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# Build tool: paints the application's mark at one size.
add_executable(make_icon native/tools/make_icon.cpp)
target_compile_options(make_icon PRIVATE ${HUSHWAVE_WARNINGS})
target_link_libraries(make_icon PRIVATE PkgConfig::CAIRO)

set(HUSHWAVE_ICON_SIZES 16 32 48 64 128 256)
set(icon_root "${CMAKE_BINARY_DIR}/icons/hicolor")
set(icon_files "")
foreach(size IN LISTS HUSHWAVE_ICON_SIZES)
  set(icon "${icon_root}/${size}x${size}/apps/hushwave.png")
  add_custom_command(
    OUTPUT "${icon}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${icon_root}/${size}x${size}/apps"
    COMMAND make_icon ${size} "${icon}"
    DEPENDS make_icon
    COMMENT "Painting the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_files "${icon}")
endforeach()
add_custom_target(hushwave_icons ALL DEPENDS ${icon_files})

set(HUSHWAVE_INSTALLED_EXEC "${CMAKE_INSTALL_FULL_BINDIR}/hushwave")
configure_file(packaging/hushwave.desktop.in "${CMAKE_BINARY_DIR}/packaging/hushwave.desktop" @ONLY)
configure_file(packaging/metainfo.xml.in "${CMAKE_BINARY_DIR}/packaging/${HUSHWAVE_APP_ID}.metainfo.xml" @ONLY)

install(TARGETS hushwave RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_BINARY_DIR}/packaging/hushwave.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_BINARY_DIR}/packaging/${HUSHWAVE_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(DIRECTORY "${icon_root}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")

if(BUILD_TESTING)
  # Installs into a private DESTDIR and validates what landed, as a distribution's checks would.
  add_test(NAME InstallTree.ValidatesWithTheDesktopTools
           COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/install-check
                   -DPREFIX=${CMAKE_INSTALL_PREFIX} -DAPP_ID=${HUSHWAVE_APP_ID} -DVERSION=${PROJECT_VERSION} -DSIZES=${HUSHWAVE_ICON_SIZES}
                   -P "${CMAKE_SOURCE_DIR}/cmake/validate_install.cmake")
  set_tests_properties(InstallTree.ValidatesWithTheDesktopTools PROPERTIES LABELS install TIMEOUT 120)
endif()
