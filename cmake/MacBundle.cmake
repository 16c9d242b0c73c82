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
#                            one. A named identity keeps the Accessibility permission across
#                            rebuilds, which an ad-hoc signature (trusted by hash) does not. Only
#                            Developer ID signs with the hardened runtime (and a secure timestamp):
#                            the runtime brings library validation, which lets the executable load
#                            only frameworks of its own Team ID, and a self-signed or ad-hoc
#                            signature has none, so such a bundle would quit at launch.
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

# What kind of signature an identity makes, into `out`: "adhoc" ("-"), "developerID" (a
# Developer ID Application certificate, which carries the Team ID Apple gave), or "selfSigned"
# (any other named certificate: no Team ID).
function(karvo_mac_identity_kind identity out)
  if(identity STREQUAL "-")
    set(${out} adhoc PARENT_SCOPE)
  elseif(identity MATCHES "^Developer ID Application: .*\\(([A-Z0-9]+)\\)$")
    set(${out} developerID PARENT_SCOPE)
  else()
    set(${out} selfSigned PARENT_SCOPE)
  endif()
endfunction()

# The codesign arguments that sign one item with `identity`, into `out`. BUILD_TREE: the bundle
# in the build tree, which loads Qt from where it is installed, signed by whoever built it, so
# that no library validation may apply there whatever the identity.
function(karvo_mac_codesign_arguments out identity)
  cmake_parse_arguments(PARSE_ARGV 2 arg "BUILD_TREE" "" "")
  karvo_mac_identity_kind("${identity}" kind)
  set(arguments --force)
  if(kind STREQUAL "developerID" AND NOT arg_BUILD_TREE)
    list(APPEND arguments --options runtime --timestamp)
  endif()
  list(APPEND arguments --sign "${identity}")
  set(${out} "${arguments}" PARENT_SCOPE)
endfunction()

# Every item of an installed bundle that carries its own signature, inside out, into `out`: the
# frameworks and libraries, then Qt's plugins (PlugIns/<kind>/, where codesign --deep does not
# look), then the bundle. A container is signed after what it holds, as its seal covers them.
function(karvo_mac_signing_order bundle out)
  file(GLOB frameworks LIST_DIRECTORIES true "${bundle}/Contents/Frameworks/*.framework")
  file(GLOB libraries "${bundle}/Contents/Frameworks/*.dylib")
  file(GLOB plugins "${bundle}/Contents/PlugIns/*/*.dylib")
  list(SORT frameworks)
  list(SORT libraries)
  list(SORT plugins)
  set(${out} ${frameworks} ${libraries} ${plugins} "${bundle}" PARENT_SCOPE)
endfunction()

# Signs an installed bundle inside out with `identity`, then checks the signature as Gatekeeper
# would. Install time, on a Mac.
function(karvo_sign_mac_bundle bundle identity)
  karvo_mac_codesign_arguments(arguments "${identity}")
  karvo_mac_signing_order("${bundle}" items)
  foreach(item IN LISTS items)
    execute_process(COMMAND codesign ${arguments} "${item}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  execute_process(COMMAND codesign --verify --deep --strict --verbose=2 "${bundle}" COMMAND_ERROR_IS_FATAL ANY)
  karvo_mac_identity_kind("${identity}" kind)
  if(kind STREQUAL "developerID")
    # Gatekeeper accepts a Developer ID application once it is notarised and stapled; before,
    # its verdict is shown here and the disk image is still made, to be notarised.
    execute_process(COMMAND spctl --assess --type execute --verbose=2 "${bundle}"
                    RESULT_VARIABLE assessed OUTPUT_VARIABLE verdict ERROR_VARIABLE verdict)
    if(NOT assessed EQUAL 0)
      message(WARNING "Gatekeeper does not accept the bundle yet (notarise and staple it): ${verdict}")
    endif()
  endif()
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
  karvo_mac_codesign_arguments(codesign_arguments "${KARVO_CODESIGN_IDENTITY}" BUILD_TREE)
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
  # Deployment changed the bundle: sign it again, from the inside out, then offer the
  # Applications folder beside it in the disk image so that the teacher drags it there (run
  # from the image, the permission is lost when the application closes).
  install(CODE "
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_FILE}\")
    set(bundle \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KARVO_BUNDLE_NAME}.app\")
    karvo_sign_mac_bundle(\"\${bundle}\" \"${KARVO_CODESIGN_IDENTITY}\")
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
