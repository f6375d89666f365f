# Pages and widgets read backend records only through readers that never throw: a field of the
# wrong type reads as absent (json::lenientString, lenientNumber, lenientBool, lenientId, text).
# Fails when a file under pages/ or widgets/ calls json::string( or json::optString(, which
# throw on a wrong type.
# Called with -DFILES=<list> -DROOT=<dir> -DSTAMP=<file>.
set(offenders "")
foreach(source IN LISTS FILES)
  if(source STREQUAL "")
    continue()
  endif()
  file(RELATIVE_PATH relative "${ROOT}" "${source}")
  if(NOT relative MATCHES "^(pages|widgets)/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "json::(string|optString)\\(")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REPLACE ";" "" line "${line}")
    list(APPEND offenders "${relative}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "A page reads a backend record with a reader that throws on a wrong type "
                      "(use json::lenientString and its kin):\n  ${text}")
endif()
file(TOUCH "${STAMP}")
