# Installation and the Debian package: cpack -G DEB in the build directory.
include(GNUInstallDirs)

# The clipboard keeper goes beside the application, where it looks for it.
install(TARGETS autofill-karvo karvo-clipboard-keeper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/autofill-karvo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/autofill-karvo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME "autofill-karvo")
set(CPACK_PACKAGE_VENDOR "${KARVO_DEVELOPER_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Types copied spreadsheet scores into a school's grade-recording web pages")
set(CPACK_PACKAGE_CONTACT "${KARVO_DEVELOPER_EMAIL}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KARVO_DEVELOPER_NAME} <${KARVO_DEVELOPER_EMAIL}>")
if(KARVO_DEVELOPER_WEBSITE MATCHES "^https?://")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KARVO_DEVELOPER_WEBSITE}")
else()
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${KARVO_DEVELOPER_WEBSITE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Thai glyphs for every text of the window; Qt's platform plugins, without which no window
# opens; the accessibility bus, without which nothing in the browser can be read.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-thai-tlwg, qt6-qpa-plugins, at-spi2-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
