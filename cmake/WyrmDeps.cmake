# Every third-party library, found once. Targets are used only by the engine
# module that wraps them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(glm REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd DetourTileCache DebugUtils)
  find_library(RECAST_${lib}_LIBRARY NAMES ${lib} REQUIRED)
  if(NOT TARGET RecastNavigation::${lib})
    add_library(RecastNavigation::${lib} UNKNOWN IMPORTED)
    set_target_properties(RecastNavigation::${lib} PROPERTIES
      IMPORTED_LOCATION ${RECAST_${lib}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${RECAST_INCLUDE_DIR})
  endif()
endforeach()

if(WYRM_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(WYRM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
