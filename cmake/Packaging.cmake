# The Windows ZIP (cpack -G ZIP in the cross build folder): vantoro-cli.exe,
# stripped, with the DLLs it loads that are not part of Windows, its Turkish
# catalogue beside it (named after the program, where its language switch
# looks) and a short README (tests/windows/check_zip.sh checks them).
if(NOT WIN32)
  return()
endif()

install(TARGETS vantoro-cli RUNTIME DESTINATION .)
# CMake finds no runtime dependencies when cross-compiling: the program's
# import table (objdump) names the DLLs, and those that the MinGW tree holds
# go with it. The static build needs none; a dynamic zlib or runtime would.
find_program(VANTORO_MINGW_OBJDUMP ${VANTORO_MINGW_TRIPLET}-objdump REQUIRED)
install(CODE "
  set(exe \"\${CMAKE_INSTALL_PREFIX}/vantoro-cli.exe\")
  execute_process(COMMAND \"${VANTORO_MINGW_OBJDUMP}\" -p \"\${exe}\" OUTPUT_VARIABLE imports COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL \"DLL Name: [^\\n]+\" names \"\${imports}\")
  foreach(line IN LISTS names)
    string(REGEX REPLACE \"DLL Name: *\" \"\" dll \"\${line}\")
    string(STRIP \"\${dll}\" dll)
    foreach(dir /usr/${VANTORO_MINGW_TRIPLET}/bin /usr/${VANTORO_MINGW_TRIPLET}/lib /usr/lib/gcc/${VANTORO_MINGW_TRIPLET}/12-posix)
      if(EXISTS \"\${dir}/\${dll}\")
        file(INSTALL \"\${dir}/\${dll}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
        break()
      endif()
    endforeach()
  endforeach()
")
foreach(code IN LISTS VANTORO_CATALOGUE_LANGUAGES)
  install(FILES ${PROJECT_SOURCE_DIR}/translations/vantoro.${code}.po DESTINATION . RENAME vantoro-cli.${code}.po)
endforeach()
# The README as Notepad of any age shows it: CR LF line endings.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_BINARY_DIR}/packaging/README.txt
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
# The program without its symbols (CMAKE_STRIP: the MinGW-w64 strip).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME vantoro-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
