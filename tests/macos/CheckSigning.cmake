# How each kind of signing identity signs the bundle, checked against a model of what macOS does
# at launch. Run by CTest: cmake -DWORK_DIR=.. -P CheckSigning.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MacBundle.cmake)

# The Team ID a signature made with `identity` carries (none for ad hoc and self-signed).
function(team_of identity out)
  set(team "")
  if(identity MATCHES "^Developer ID Application: .*\\(([A-Z0-9]+)\\)$")
    set(team "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${team}" PARENT_SCOPE)
endfunction()

# Whether dyld lets the executable, signed with `arguments`, load a framework signed by a team
# (empty: none): under the hardened runtime, library validation admits only frameworks of the
# executable's own Team ID, and an executable without one admits none but Apple's.
function(launches arguments executable_team framework_team out)
  set(ok TRUE)
  list(FIND arguments "runtime" runtime)
  if(NOT runtime EQUAL -1)
    if(executable_team STREQUAL "" OR NOT framework_team STREQUAL executable_team)
      set(ok FALSE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

function(expect_flags identity where expected)
  if(where STREQUAL "build tree")
    karvo_mac_codesign_arguments(arguments "${identity}" BUILD_TREE)
  else()
    karvo_mac_codesign_arguments(arguments "${identity}")
  endif()
  if(NOT arguments STREQUAL expected)
    message(FATAL_ERROR "${identity}, ${where}: codesign ${arguments}; expected ${expected}")
  endif()
  # Installed, Qt's frameworks are signed again with our identity; in the build tree they are
  # Qt's as installed, signed by whoever built it.
  team_of("${identity}" team)
  if(where STREQUAL "build tree")
    set(framework_team "QTBUILDER")
  else()
    set(framework_team "${team}")
  endif()
  launches("${arguments}" "${team}" "${framework_team}" ok)
  if(NOT ok)
    message(FATAL_ERROR "${identity}, ${where}: the application would quit at launch (library validation)")
  endif()
endfunction()

set(developer_id "Developer ID Application: X (T)")
# identity | where | the arguments codesign gets
expect_flags("-" "installed" "--force;--sign;-")
expect_flags("-" "build tree" "--force;--sign;-")
expect_flags("Karvo Self-Signed" "installed" "--force;--sign;Karvo Self-Signed")
expect_flags("Karvo Self-Signed" "build tree" "--force;--sign;Karvo Self-Signed")
expect_flags("${developer_id}" "installed" "--force;--options;runtime;--timestamp;--sign;${developer_id}")
expect_flags("${developer_id}" "build tree" "--force;--sign;${developer_id}")
# A certificate merely named like one is not Developer ID: without a Team ID it must not get
# the hardened runtime.
expect_flags("Developer ID Application: no team" "installed" "--force;--sign;Developer ID Application: no team")

# The model itself must be able to refuse: the hardened runtime without a Team ID, and with
# frameworks of another team.
launches("--options;runtime;--sign;Karvo Self-Signed" "" "" ok)
launches("--options;runtime;--sign;x" "T" "QTBUILDER" other)
if(ok OR other)
  message(FATAL_ERROR "the library validation model admits what macOS refuses")
endif()

# Inside out: frameworks and libraries, then the plugins in their kind folders, the bundle last.
set(bundle ${WORK_DIR}/signing-order/Karvo.app)
file(REMOVE_RECURSE ${WORK_DIR}/signing-order)
foreach(item Contents/Frameworks/QtGui.framework/Versions/A Contents/Frameworks/QtCore.framework/Versions/A
             Contents/PlugIns/platforms Contents/PlugIns/imageformats Contents/MacOS)
  file(MAKE_DIRECTORY ${bundle}/${item})
endforeach()
foreach(file Contents/Frameworks/libicu.dylib Contents/PlugIns/platforms/libqcocoa.dylib
             Contents/PlugIns/imageformats/libqpng.dylib Contents/MacOS/Karvo)
  file(WRITE ${bundle}/${file} "")
endforeach()
karvo_mac_signing_order(${bundle} order)
set(expected ${bundle}/Contents/Frameworks/QtCore.framework ${bundle}/Contents/Frameworks/QtGui.framework
             ${bundle}/Contents/Frameworks/libicu.dylib ${bundle}/Contents/PlugIns/imageformats/libqpng.dylib
             ${bundle}/Contents/PlugIns/platforms/libqcocoa.dylib ${bundle})
if(NOT order STREQUAL expected)
  message(FATAL_ERROR "signing order:\n  ${order}\nexpected:\n  ${expected}")
endif()
