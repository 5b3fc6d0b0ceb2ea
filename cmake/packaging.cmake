# What the program installs beyond its own files (app/CMakeLists.txt): the
# man page, the AppStream metadata, the copyright file and the changelog; and
# CPack's settings of the Debian package. scripts/package.sh builds the
# package, scripts/check-package.sh checks, installs and removes it.
include(GNUInstallDirs)

# Who the package names as its maintainer (Debian's DEBFULLNAME and DEBEMAIL
# are passed in by scripts/package.sh when set).
set(ZERUN_PACKAGE_MAINTAINER "The Zerun developers <zerun@example.org>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")
# The AppStream component id: reverse DNS, kept once chosen (software centres
# and users' reviews follow it).
set(ZERUN_APPSTREAM_ID "org.zerun.Zerun")

# The release date as seconds (for the man page's date, which scdoc takes
# from SOURCE_DATE_EPOCH) and in the changelog's form.
execute_process(COMMAND date -u -d "${ZERUN_RELEASE_DATE}" +%s
                OUTPUT_VARIABLE ZERUN_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -R -d "${ZERUN_RELEASE_DATE}"
                OUTPUT_VARIABLE ZERUN_RELEASE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

find_program(SCDOC scdoc)
if(NOT SCDOC)
  message(FATAL_ERROR "scdoc is needed to build the man page: run scripts/install-deps.sh")
endif()
find_program(GZIP gzip REQUIRED)

# The man page: doc/zerun.1.scd with the version filled in, through scdoc,
# compressed as Debian installs man pages.
set(ZERUN_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/doc/zerun.1.scd ${ZERUN_DOC_DIR}/zerun.1.scd @ONLY)
add_custom_command(
  OUTPUT ${ZERUN_DOC_DIR}/zerun.1 ${ZERUN_DOC_DIR}/zerun.1.gz
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZERUN_RELEASE_EPOCH}
          sh -c "'${SCDOC}' < zerun.1.scd > zerun.1"
  COMMAND sh -c "'${GZIP}' -9n -c zerun.1 > zerun.1.gz"
  WORKING_DIRECTORY ${ZERUN_DOC_DIR}
  DEPENDS ${ZERUN_DOC_DIR}/zerun.1.scd
  COMMENT "Building the man page zerun(1)"
  VERBATIM)

# The changelog of the package: one entry for this version.
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${ZERUN_DOC_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${ZERUN_DOC_DIR}/changelog.gz
  COMMAND sh -c "'${GZIP}' -9n -c changelog > changelog.gz"
  WORKING_DIRECTORY ${ZERUN_DOC_DIR}
  DEPENDS ${ZERUN_DOC_DIR}/changelog
  VERBATIM)
add_custom_target(zerun_docs ALL DEPENDS ${ZERUN_DOC_DIR}/zerun.1.gz ${ZERUN_DOC_DIR}/changelog.gz)

configure_file(${PROJECT_SOURCE_DIR}/data/zerun.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/data/${ZERUN_APPSTREAM_ID}.metainfo.xml @ONLY)

install(FILES ${ZERUN_DOC_DIR}/zerun.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/data/${ZERUN_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${ZERUN_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zerun)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zerun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zerun developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_package.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zerun_VERSION_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZERUN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries come from the program itself (dpkg-shlibdeps). What it
# loads at run time without linking is named here: the fonts of the window
# (read from /usr/share/fonts) and Qt's platform plug-ins (xcb, wayland),
# without which the window cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-qpa-plugins")
# "Select Audio Input..." opens the desktop's sound mixer when there is one;
# a rig shared with other programs is reached through rigctld.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pavucontrol | pavucontrol-qt, libhamlib-utils")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slow, narrow-band 17-tone text mode for radio amateurs")
set(CPACK_PACKAGE_DESCRIPTION
    "Zerun sends and receives text in a slow, very narrow-band 17-tone mode of
its own, made to be read where a signal lies well below the noise of a voice
channel. It runs beside a receiver and a transmitter: receive audio comes in
through the sound card or from a WAV file and is shown as a waterfall and as
decoded text; the transmitter is keyed through a serial or parallel port
driving a tone generator, or with I/Q audio for a phasing exciter.
.
The station window shows the decoded text, the input level and the
waterfall. The command-line tools decode recordings, write the signal of a
text as a WAV file, listen to a sound input and send a text or a beacon.")
include(CPack)
