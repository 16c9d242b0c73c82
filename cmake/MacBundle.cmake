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
#   KARVO_CODESIGN_IDENTITY  "-" (ad hoc, the default) or the name of a certificate in the
#                            keychain: a Developer ID Application one, or a stable self-signed
#                            one. A named identity signs with the hardened runtime (and a secure
#                            timestamp for Developer ID), and keeps the Accessibility permission
#                            across rebuilds, which an ad-hoc signature (trusted by hash) does not.
# The first two and the feed are the same settings the shell compiles into the application.
# KARVO_APP_VERSION (the shell's; PROJECT_VERSION when unset) gives the short version string.

set(KARVO_BUNDLE_NAME "vovaduroDuzorudeVor" CACHE STRING "Name of the macOS application bundle")
set(KARVO_BUNDLE_IDENTIFIER "com.karvo.autofill" CACHE STRING "Bundle identifier of the macOS application")
set(KARVO_UPDATE_FEED_URL "" CACHE STRING "Update feed address written to the Info.plist (empty: none)")
set(KARVO_CODESIGN_IDENTITY "-" CACHE STRING "Signing identity of the macOS bundle (-: ad hoc)")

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

# The codesign arguments for KARVO_CODESIGN_IDENTITY, into `out`.
function(karvo_mac_codesign_arguments out)
  set(arguments --force --deep)
  if(NOT KARVO_CODESIGN_IDENTITY STREQUAL "-")
    list(APPEND arguments --options runtime)
    if(KARVO_CODESIGN_IDENTITY MATCHES "^Developer ID")
      list(APPEND arguments --timestamp)
    endif()
  endif()
  list(APPEND arguments --sign "${KARVO_CODESIGN_IDENTITY}")
  set(${out} "${arguments}" PARENT_SCOPE)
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

  # A signature over the finished bundle: macOS 13 on Apple silicon runs nothing unsigned,
  # and the Accessibility permission is tied to the signed bundle.
  karvo_mac_codesign_arguments(codesign_arguments)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND codesign ${codesign_arguments} $<TARGET_BUNDLE_DIR:${target}>
    VERBATIM)

  install(TARGETS ${target} BUNDLE DESTINATION . RUNTIME DESTINATION bin)
  # Qt's frameworks and plugins into the installed bundle, so the disk image runs on a Mac
  # without Qt.
  qt_generate_deploy_app_script(TARGET ${target} OUTPUT_SCRIPT deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT ${deploy_script})
  # Deployment must have brought every Qt framework the executable links: a reference still
  # pointing outside the bundle runs on the build machine only.
  install(CODE "
    set(bundle \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KARVO_BUNDLE_NAME}.app\")
    execute_process(COMMAND otool -L \"\${bundle}/Contents/MacOS/${KARVO_BUNDLE_NAME}\"
                    OUTPUT_VARIABLE linked COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL \"[^\\n\\t ]*Qt[A-Za-z0-9]*\\\\.framework[^\\n\\t ]*\" qt_frameworks \"\${linked}\")
    foreach(framework IN LISTS qt_frameworks)
      string(REGEX REPLACE \"^.*/(Qt[A-Za-z0-9]*\\\\.framework)/.*$\" \"\\\\1\" name \"\${framework}\")
      if(NOT framework MATCHES \"^@(rpath|executable_path|loader_path)/\" OR NOT EXISTS \"\${bundle}/Contents/Frameworks/\${name}\")
        message(FATAL_ERROR \"Not deployed into the bundle: \${framework}\")
      endif()
    endforeach()
  ")
  # Deployment changed the bundle: sign it again, then offer the Applications folder beside it
  # in the disk image so that the teacher drags it there (run from the image, the permission
  # is lost when the application closes).
  set(codesign_command "")
  foreach(argument IN LISTS codesign_arguments)
    string(APPEND codesign_command " \"${argument}\"") # an identity's name holds spaces
  endforeach()
  install(CODE "
    set(bundle \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KARVO_BUNDLE_NAME}.app\")
    execute_process(COMMAND codesign${codesign_command} \"\${bundle}\" COMMAND_ERROR_IS_FATAL ANY)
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
