# Installing and packaging: `cmake --install` puts the programs, the Turkish
# catalogue, the desktop entry, the AppStream metainfo, the icons and the
# manual page under the prefix; `cpack -G DEB` in the build folder makes
# vantoro_<version>_amd64.deb from the same build (CPack's DEB generator, its
# dependencies computed from the binaries by dpkg-shlibdeps).
include(GNUInstallDirs)

# Installing (and so packaging) takes the programs as built and does not first
# build every test: build, then install or package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VANTORO_APP_ID example.vantoro.Vantoro)
set(package_dir ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(VANTORO_BUILD_UI)
  install(TARGETS vantoro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vantoro-cli vantoro-sim vantoro-service-codes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# One catalogue per language for every program of the package, where the
# catalogue search of an installed program looks (<prefix>/share/vantoro).
foreach(code IN LISTS VANTORO_CATALOGUE_LANGUAGES)
  install(FILES ${PROJECT_SOURCE_DIR}/translations/vantoro.${code}.po DESTINATION ${CMAKE_INSTALL_DATADIR}/vantoro)
endforeach()

# The icon: the SVG source as the scalable one, PNG renderings of it for the rest.
install(FILES ${PROJECT_SOURCE_DIR}/assets/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME vantoro.svg)
set(icon_pngs)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  vantoro_render_png(${package_dir}/icons/${size}/vantoro.png ${PROJECT_SOURCE_DIR}/assets/icon.svg ${size} ${size})
  install(FILES ${package_dir}/icons/${size}/vantoro.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND icon_pngs ${package_dir}/icons/${size}/vantoro.png)
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/packaging/${VANTORO_APP_ID}.metainfo.xml ${package_dir}/${VANTORO_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vantoro-cli.1.in ${package_dir}/vantoro-cli.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${package_dir}/changelog @ONLY)
# Debian keeps manual pages and change logs compressed, without a time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(file IN ITEMS vantoro-cli.1 changelog)
  add_custom_command(OUTPUT ${package_dir}/${file}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${package_dir}/${file}
    DEPENDS ${package_dir}/${file} VERBATIM)
endforeach()
add_custom_target(vantoro_package_files ALL DEPENDS ${icon_pngs} ${package_dir}/vantoro-cli.1.gz ${package_dir}/changelog.gz)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VANTORO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_dir}/${VANTORO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${package_dir}/vantoro-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantoro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantoro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Vantoro developers <support@vantoro.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vantoro.example)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so invisible to dpkg-shlibdeps: the Qt platform plugins
# the window needs to show at all.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Arial's metric twin for the designed layout, Qt's own Turkish for its dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for Modbus RTU temperature controllers")
# The synopsis comes from the summary; this is the extended description, a
# blank line between paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantoro configures and watches small temperature-controller modules that speak
Modbus RTU on a serial line: Modbus settings, set points, sensor types, PID
parameters, alarms and output sources, saved to configuration files,
downloaded to a module or uploaded from one, and the module's live state.

The package holds the window (vantoro), the command-line front end for
scripts (vantoro-cli), a simulated module on a pseudo-terminal (vantoro-sim)
and the service-code tool (vantoro-service-codes).")
include(CPack)
