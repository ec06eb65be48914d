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
# A stripped install (the package's, CPACK_STRIP_FILES) also drops the
# compilers' .comment and .note sections, as Debian's own packages do; the
# debug information stays in the build folder's binaries, not in the package.
find_program(VANTORO_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
set(installed_programs vantoro-cli vantoro-sim vantoro-service-codes)
if(VANTORO_BUILD_UI)
  list(APPEND installed_programs vantoro)
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN ITEMS ${installed_programs})
      execute_process(COMMAND \"${VANTORO_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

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
# A manual page for each program (tests/packaging checks each against its --help).
set(VANTORO_MANUAL_PAGES vantoro vantoro-cli vantoro-sim vantoro-service-codes)
foreach(page IN LISTS VANTORO_MANUAL_PAGES)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.1.in ${package_dir}/${page}.1 @ONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${package_dir}/changelog @ONLY)
# Debian keeps manual pages and change logs compressed, without a time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(manual_pages_gz)
foreach(page IN LISTS VANTORO_MANUAL_PAGES)
  list(APPEND manual_pages_gz ${package_dir}/${page}.1.gz)
endforeach()
list(TRANSFORM VANTORO_MANUAL_PAGES APPEND .1 OUTPUT_VARIABLE manual_pages)
foreach(file IN ITEMS ${manual_pages} changelog)
  add_custom_command(OUTPUT ${package_dir}/${file}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${package_dir}/${file}
    DEPENDS ${package_dir}/${file} VERBATIM)
endforeach()
add_custom_target(vantoro_package_files ALL DEPENDS ${icon_pngs} ${manual_pages_gz} ${package_dir}/changelog.gz)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VANTORO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_dir}/${VANTORO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${manual_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vantoro)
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
