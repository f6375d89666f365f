# Includes go one way: app -> pages -> widgets -> core. Fails when a page or a widget includes
# the application shell. Called with -DFILES=<list> -DSTAMP=<file>.
set(offenders "")
foreach(source IN LISTS FILES)
  file(STRINGS "${source}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
  if(hits)
    list(APPEND offenders "${source}: ${hits}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "src/pages and src/widgets must not include app/ (use PageContext):\n  ${text}")
endif()
file(TOUCH "${STAMP}")
