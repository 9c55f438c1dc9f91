# cmake -DVERSION=x.y.z -P dist/check_versions.cmake: the man page, the metainfo's newest release
# and the changelog's top entry all name project()'s version, so a version bump misses none.
set(dir ${CMAKE_CURRENT_LIST_DIR})
set(stale)

file(STRINGS ${dir}/snowhaul.6 th REGEX "^\\.TH ")
if(NOT th MATCHES "\"snowhaul ${VERSION}\"")
  list(APPEND stale "dist/snowhaul.6 (${th})")
endif()

file(READ ${dir}/io.github.snowhaul.Snowhaul.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"[^\"]*\"" release "${metainfo}")
if(NOT release STREQUAL "<release version=\"${VERSION}\"")
  list(APPEND stale "dist/io.github.snowhaul.Snowhaul.metainfo.xml (${release})")
endif()

file(STRINGS ${dir}/changelog top LIMIT_COUNT 1)
if(NOT top MATCHES "^snowhaul \\(${VERSION}\\) ")
  list(APPEND stale "dist/changelog (${top})")
endif()

if(stale)
  list(JOIN stale ", " stale)
  message(FATAL_ERROR "not at version ${VERSION}: ${stale}")
endif()
