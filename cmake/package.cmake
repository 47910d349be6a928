# Installation and packages. Linux: `cpack` in the build folder makes a .deb. Windows: the
# install folder laid out by windeployqt, and a zip holding it as its one top-level folder (the
# form the self-update unpacks).

set(CPACK_PACKAGE_NAME tovio)
set(CPACK_PACKAGE_VENDOR "Velk")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tovio messenger: chats, calls and status updates")
set(CPACK_PACKAGE_CONTACT "Tovio developers <tovio@localhost>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Everything in one folder: the program with the libraries it loads (found in the folders of
  # CMAKE_PREFIX_PATH and beside the compiler), its assets, and Qt's plug-ins (windeployqt).
  set(runtime_dirs)
  foreach(prefix ${CMAKE_PREFIX_PATH})
    list(APPEND runtime_dirs ${prefix}/bin)
  endforeach()
  get_filename_component(compiler_bin ${CMAKE_CXX_COMPILER} DIRECTORY)
  list(APPEND runtime_dirs ${compiler_bin})
  install(TARGETS tovio_desktop
          RUNTIME DESTINATION .
          RUNTIME_DEPENDENCIES
            DIRECTORIES ${runtime_dirs}
            PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
            POST_EXCLUDE_REGEXES ".*[/\\\\][Ss]ystem32[/\\\\].*")
  install(FILES ${PROJECT_SOURCE_DIR}/assets/i18n.json DESTINATION assets)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/emoji.dat DESTINATION assets)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/sounds DESTINATION assets)
  find_program(TOVIO_WINDEPLOYQT windeployqt HINTS ${runtime_dirs})
  if(NOT TOVIO_WINDEPLOYQT)
    message(FATAL_ERROR "windeployqt not found: put Qt's bin folder in CMAKE_PREFIX_PATH")
  endif()
  install(CODE "
    execute_process(
      COMMAND \"${TOVIO_WINDEPLOYQT}\" --release --no-translations --no-system-d3d-compiler
              --no-opengl-sw \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/tovio_desktop.exe\"
      RESULT_VARIABLE deployed)
    if(NOT deployed EQUAL 0)
      message(FATAL_ERROR \"windeployqt failed (\${deployed})\")
    endif()")
  # The zip holds the install folder as its one top-level folder.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME "tovio-${PROJECT_VERSION}-windows-x64")
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# The desktop program lives in a folder of its own with its assets beside it (where it looks
# for them); the command in the path is a link to it.
install(TARGETS tovio_desktop RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/tovio)
install(FILES ${PROJECT_SOURCE_DIR}/assets/i18n.json DESTINATION ${CMAKE_INSTALL_LIBDIR}/tovio/assets)
install(FILES ${PROJECT_SOURCE_DIR}/assets/emoji.dat DESTINATION ${CMAKE_INSTALL_LIBDIR}/tovio/assets)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/sounds DESTINATION ${CMAKE_INSTALL_LIBDIR}/tovio/assets)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
file(CREATE_LINK ../${CMAKE_INSTALL_LIBDIR}/tovio/tovio_desktop
     ${CMAKE_BINARY_DIR}/package/tovio_desktop SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/package/tovio_desktop DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tovio-cli)
  install(TARGETS tovio-cli tovio-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/host/linux/com.velk.Tovio.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/host/linux/com.velk.Tovio.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TOVIO_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${TOVIO_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/server/tovio-server.service
        DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Fonts that draw every interface language and colour emoji (DejaVu alone draws boxes).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
# The desktop keyring keeps the session key; without one a key file readable by the user does.
# Spell checking in the message field uses the dictionaries that are installed: English by
# default, the interface languages' on request.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, hunspell-en-us")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "hunspell-hi, hunspell-bn, hunspell-gu, hunspell-te, hunspell-ml, hunspell-ne")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
