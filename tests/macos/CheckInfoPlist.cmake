# Writes the bundle's Info.plist with and without an update feed and checks what a Mac reads
# from it. Run by CTest: cmake -DPROJECT_VERSION=.. -DWORK_DIR=.. [-DPYTHON=..] -P CheckInfoPlist.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MacBundle.cmake)

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "Info.plist: ${what} missing (${pattern})")
  endif()
endfunction()

function(check_plist feed)
  set(KARVO_UPDATE_FEED_URL "${feed}")
  set(plist ${WORK_DIR}/Info-check.plist)
  karvo_write_mac_info_plist(${plist})
  file(READ ${plist} text)

  expect("${text}" "<key>CFBundleShortVersionString</key>[ \t\n]*<string>${PROJECT_VERSION}</string>"
         "the short version string")
  expect("${text}" "<key>LSMinimumSystemVersion</key>[ \t\n]*<string>13\\.0</string>" "macOS 13.0 at least")
  expect("${text}" "<key>CFBundleIconFile</key>[ \t\n]*<string>AppIcon</string>" "the icon")
  expect("${text}" "<key>CFBundleExecutable</key>[ \t\n]*<string>${KARVO_BUNDLE_NAME}</string>" "the executable")
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../packaging/macos/AppIcon.icns)
    message(FATAL_ERROR "packaging/macos/AppIcon.icns is missing")
  endif()
  if(text MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "Info.plist: a setting was left unfilled: ${CMAKE_MATCH_0}")
  endif()
  if(feed)
    expect("${text}" "<key>SUFeedURL</key>" "the update-feed key")
  elseif(text MATCHES "SUFeedURL")
    message(FATAL_ERROR "Info.plist: the update-feed key is there without a feed")
  endif()

  # A real property-list parse where Python is at hand: the feed must come back unescaped.
  if(PYTHON)
    execute_process(
      COMMAND ${PYTHON} -c
        "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); assert d.get('SUFeedURL')==(sys.argv[2] or None), d; assert d['LSMinimumSystemVersion']=='13.0'"
        ${plist} "${feed}"
      RESULT_VARIABLE failed ERROR_VARIABLE error)
    if(failed)
      message(FATAL_ERROR "Info.plist does not parse as expected: ${error}")
    endif()
  endif()
endfunction()

check_plist("")
check_plist("https://updates.example.org/karvo/feed.json?channel=stable&os=mac")

# A build without a version has no short version string.
set(KARVO_APP_VERSION "")
set(KARVO_UPDATE_FEED_URL "")
karvo_write_mac_info_plist(${WORK_DIR}/Info-check.plist)
file(READ ${WORK_DIR}/Info-check.plist text)
if(text MATCHES "CFBundleShortVersionString")
  message(FATAL_ERROR "Info.plist: a short version string without a version")
endif()
