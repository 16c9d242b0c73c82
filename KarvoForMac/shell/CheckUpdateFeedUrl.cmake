# The update feed is fetched unsigned, so only over https: a build pointed at an http (or
# any other) address stops at configure time instead of shipping an updater anyone on the
# school's network could answer for.
function(karvo_check_update_feed_url url)
  if(url STREQUAL "")
    return()
  endif()
  if(NOT url MATCHES "^https://[^/?#@ ]+([/?#][^ ]*)?$")
    message(FATAL_ERROR "KARVO_UPDATE_FEED_URL must be an https:// address with a host, not \"${url}\"")
  endif()
endfunction()

# As a script: cmake -DURL=... -P CheckUpdateFeedUrl.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  karvo_check_update_feed_url("${URL}")
endif()
