# Installation as a desktop game and the Debian package made from it.
#
#   lib/games/shakhmaty/   the program with the board image and MUSIC/ beside it
#   games/shakhmaty        a relative link to it: the command
#   share/...              desktop entry, icons, AppStream metadata, manual, copyright
#
# `cmake --install build` puts this under /usr/local; `cpack` packages it
# under /usr as shakhmaty_<version>_<arch>.deb.

set(SHAKHMATY_PRIVATE_DIR lib/games/${APP_ID})
# AppStream wants a reverse-DNS id; the desktop entry it launches keeps the
# plain name, which the window's class and app id match.
set(SHAKHMATY_APPSTREAM_ID io.github.${APP_ID}.${APP_ID})
set(SHAKHMATY_STAGE ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS chess RUNTIME DESTINATION ${SHAKHMATY_PRIVATE_DIR})
# Beside the program, which loads it when the first tune starts.
install(TARGETS chess_fluidsynth LIBRARY DESTINATION ${SHAKHMATY_PRIVATE_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# A stripped install (the package's) drops the compilers' notes as well.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SHAKHMATY_PRIVATE_DIR}/chess\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SHAKHMATY_PRIVATE_DIR}/$<TARGET_FILE_NAME:chess_fluidsynth>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
# Debian's hardening: the whole offset table read-only once it is loaded.
target_link_options(chess PRIVATE LINKER:-z,relro LINKER:-z,now)
install(FILES "${CMAKE_BINARY_DIR}/!Поле.bmp" DESTINATION ${SHAKHMATY_PRIVATE_DIR})
set(_tunes "")
foreach(n RANGE 1 6)
  list(APPEND _tunes "${CMAKE_BINARY_DIR}/MUSIC/${n}.MID")
endforeach()
install(FILES ${_tunes} DESTINATION ${SHAKHMATY_PRIVATE_DIR}/MUSIC)

# Relative, so the tree works wherever it is unpacked; the program resolves
# its own path through it and finds its files.
file(MAKE_DIRECTORY ${SHAKHMATY_STAGE})
file(CREATE_LINK ../${SHAKHMATY_PRIVATE_DIR}/chess ${SHAKHMATY_STAGE}/${APP_ID} SYMBOLIC)
install(FILES ${SHAKHMATY_STAGE}/${APP_ID} DESTINATION games)

install(FILES packaging/${APP_ID}.desktop DESTINATION share/applications)
install(FILES packaging/${SHAKHMATY_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)

# Whatever sizes of the icon have been drawn.
file(GLOB _icons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/icon/${APP_ID}-*.png)
foreach(icon IN LISTS _icons)
  string(REGEX REPLACE ".*-([0-9]+)\\.png$" "\\1" size "${icon}")
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${APP_ID}.png)
endforeach()

# The manual and the changelog go compressed, without a time stamp, as
# Debian's policy asks.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(packaging/${APP_ID}.6 ${SHAKHMATY_STAGE}/${APP_ID}.6 @ONLY)
configure_file(packaging/changelog ${SHAKHMATY_STAGE}/changelog COPYONLY)
foreach(doc ${APP_ID}.6 changelog)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${SHAKHMATY_STAGE}/${doc} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${SHAKHMATY_STAGE}/${APP_ID}.6.gz DESTINATION share/man/man6)
install(FILES packaging/copyright ${SHAKHMATY_STAGE}/changelog.gz DESTINATION share/doc/${APP_ID})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${APP_ID})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Шахматы developers")
set(CPACK_PACKAGE_CONTACT "The Шахматы developers <shakhmaty@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess board for two players on one screen")
set(CPACK_PACKAGE_DESCRIPTION "\
Шахматы covers the whole screen with a chess board for two people who
take turns with one mouse. Press a piece and every square it may go to is
ringed; press a ringed square to move there. The game ends when a king is
taken. Tunes play in the background.

There is no computer opponent, no clock and no check.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from the shared-library check of the program and its
# synthesizer module; named here is only the data it opens: a General MIDI
# sound font and the fonts its window asks fontconfig for. Mesa's drivers draw
# for the EGL and GLES loaders (in software without a GPU); another vendor's
# may instead.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | fluid-soundfont-gm, fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackLocale.cmake)
include(CPack)
