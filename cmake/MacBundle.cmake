# karvo_configure_mac_bundle(target)
#
# Makes the application target a macOS bundle named as the menus name the application, with
# our Info.plist (short version, the update-feed key when a feed is set, macOS 13.0 at least,
# the icon), installs it with Qt's frameworks deployed into it, and sets CPack up for a disk
# image (cpack -G DragNDrop). Apple only; call it before include(CPack), in the same directory.
#
# Settings (cache):
#   KARVO_BUNDLE_NAME        the bundle's and the executable's name
#   KARVO_BUNDLE_IDENTIFIER  the bundle identifier (the Accessibility permission is granted to it)
#   KARVO_UPDATE_FEED_URL    the update feed's address; empty leaves the key out, and the
#                            updater is then created without starting
# The first two and the feed are the same settings the shell compiles into the application.
# KARVO_APP_VERSION (the shell's; PROJECT_VERSION when unset) gives the short version string.

set(KARVO_BUNDLE_NAME "vovaduroDuzorudeVor" CACHE STRING "Name of the macOS application bundle")
set(KARVO_BUNDLE_IDENTIFIER "com.karvo.autofill" CACHE STRING "Bundle identifier of the macOS application")
set(KARVO_UPDATE_FEED_URL "" CACHE STRING "Update feed address written to the Info.plist (empty: none)")

# The key from which the application reads its feed address at start (the shell sets it).
if(NOT DEFINED KARVO_UPDATE_FEED_KEY)
  set(KARVO_UPDATE_FEED_KEY "SUFeedURL")
endif()

set(_karvo_mac_packaging_dir ${CMAKE_CURRENT_LIST_DIR}/../packaging/macos)

# Writes our Info.plist for the current project version and settings to `output`. Kept apart
# from the bundle so that its result can be checked on any platform.
function(karvo_write_mac_info_plist output)
  # The version the application shows (KARVO_APP_VERSION, as the shell has it); a build
  # without one has no short version string.
  if(DEFINED KARVO_APP_VERSION)
    set(version "${KARVO_APP_VERSION}")
  else()
    set(version "${PROJECT_VERSION}")
  endif()
  set(KARVO_PLIST_VERSION_ENTRIES "\t<key>CFBundleVersion</key>\n\t<string>0</string>\n")
  if(NOT version STREQUAL "")
    string(CONCAT KARVO_PLIST_VERSION_ENTRIES
           "\t<key>CFBundleShortVersionString</key>\n\t<string>${version}</string>\n"
           "\t<key>CFBundleVersion</key>\n\t<string>${version}</string>\n")
  endif()
  set(KARVO_PLIST_UPDATE_FEED_ENTRY "")
  if(KARVO_UPDATE_FEED_URL)
    set(feed "${KARVO_UPDATE_FEED_URL}")
    string(REPLACE "&" "&amp;" feed "${feed}")
    string(REPLACE "<" "&lt;" feed "${feed}")
    string(REPLACE ">" "&gt;" feed "${feed}")
    set(KARVO_PLIST_UPDATE_FEED_ENTRY "\t<key>${KARVO_UPDATE_FEED_KEY}</key>\n\t<string>${feed}</string>\n")
  endif()
  configure_file(${_karvo_mac_packaging_dir}/Info.plist.in ${output} @ONLY)
endfunction()

function(karvo_configure_mac_bundle target)
  if(NOT APPLE)
    message(FATAL_ERROR "karvo_configure_mac_bundle is for Apple builds only")
  endif()

  set(plist ${CMAKE_CURRENT_BINARY_DIR}/${target}-Info.plist)
  karvo_write_mac_info_plist(${plist})

  set(icon ${_karvo_mac_packaging_dir}/AppIcon.icns)
  target_sources(${target} PRIVATE ${icon})
  set_source_files_properties(${icon} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

  set_target_properties(${target} PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME ${KARVO_BUNDLE_NAME}
    MACOSX_BUNDLE_INFO_PLIST ${plist}
    XCODE_ATTRIBUTE_PRODUCT_BUNDLE_IDENTIFIER ${KARVO_BUNDLE_IDENTIFIER})

  # An ad-hoc signature over the finished bundle: macOS 13 on Apple silicon runs nothing
  # unsigned, and the Accessibility permission is tied to the signed bundle.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND codesign --force --deep --sign - $<TARGET_BUNDLE_DIR:${target}>
    VERBATIM)

  install(TARGETS ${target} BUNDLE DESTINATION . RUNTIME DESTINATION bin)
  # Qt's frameworks and plugins into the installed bundle, so the disk image runs on a Mac
  # without Qt.
  qt_generate_deploy_app_script(TARGET ${target} OUTPUT_SCRIPT deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT ${deploy_script})
  # Deployment changed the bundle: sign it again, then offer the Applications folder beside it
  # in the disk image so that the teacher drags it there (run from the image, the permission
  # is lost when the application closes).
  install(CODE "
    set(bundle \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KARVO_BUNDLE_NAME}.app\")
    execute_process(COMMAND codesign --force --deep --sign - \"\${bundle}\" COMMAND_ERROR_IS_FATAL ANY)
    if(NOT \"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/Applications\")
      file(CREATE_LINK /Applications \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Applications\" SYMBOLIC)
    endif()
  ")

  set(CPACK_GENERATOR DragNDrop PARENT_SCOPE)
  set(CPACK_PACKAGE_NAME ${KARVO_BUNDLE_NAME} PARENT_SCOPE)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION} PARENT_SCOPE)
  set(CPACK_PACKAGE_FILE_NAME "${KARVO_BUNDLE_NAME}-${PROJECT_VERSION}" PARENT_SCOPE)
  set(CPACK_DMG_VOLUME_NAME ${KARVO_BUNDLE_NAME} PARENT_SCOPE)
  set(CPACK_DMG_FORMAT UDZO PARENT_SCOPE)
endfunction()
