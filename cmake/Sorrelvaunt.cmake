# Common flags, dependencies and the helpers every folder uses.

# Assertions stay on in every build we test: death tests rely on them.
foreach(cfg RELWITHDEBINFO RELEASE MINSIZEREL)
  string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${cfg} "${CMAKE_CXX_FLAGS_${cfg}}")
  string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_${cfg} "${CMAKE_C_FLAGS_${cfg}}")
endforeach()

# Single-precision results must match the stated rounding on every machine.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# Boost 1.74 property trees pull in the old bind placeholders and say so on every file.
add_compile_definitions(BOOST_BIND_GLOBAL_PLACEHOLDERS)

if(SV_SANITIZE)
  # gcc's "undefined" leaves out float-to-integer overflow, which hostile
  # input reaches first in the millimetre to micrometre conversions.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

if(SV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "-DSV_FUZZ=ON needs clang: -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  # Coverage for libFuzzer in every library; each fault found ends the run.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(TBB REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS regex program_options)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets OpenGL Network Xml Test)

if(SV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# sv_add_library(<target> [SRC_DIR d...] [EXCLUDE_REGEX r] [DEPS ...]) builds
# <folder>/<each d, or src>/**/*.cpp (minus what matches r) into a static
# library with <folder>/include as its public face and src/ private.
function(sv_add_library target)
  cmake_parse_arguments(A "" "EXCLUDE_REGEX" "SRC_DIR;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_SRC_DIR)
    set(A_SRC_DIR src)
  endif()
  set(srcs "")
  set(hdrs "")
  foreach(d ${A_SRC_DIR})
    set(sdir ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${sdir}/*.cpp ${sdir}/*.c)
    file(GLOB_RECURSE h CONFIGURE_DEPENDS ${sdir}/*.h ${sdir}/*.qrc)
    list(APPEND srcs ${s})
    list(APPEND hdrs ${h})
  endforeach()
  if(A_EXCLUDE_REGEX)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE_REGEX}")
    list(FILTER hdrs EXCLUDE REGEX "${A_EXCLUDE_REGEX}")
  endif()
  if(NOT srcs)
    # Nothing to compile yet: a header-only face with the same dependencies.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# sv_add_tests(<target> [TEST_DIR d] [DEPS ...]) builds <folder>/<d or
# tests>/*.cpp into one GoogleTest program; each test becomes a CTest case.
function(sv_add_tests target)
  if(NOT SV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TEST_DIR" "DEPS;LABELS" ${ARGN})
  if(NOT A_TEST_DIR)
    set(A_TEST_DIR tests)
  endif()
  set(tdir ${CMAKE_CURRENT_SOURCE_DIR}/${A_TEST_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${tdir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests ${tdir})
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE
    SV_TEST_DATA_DIR="${tdir}/data"
    SV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set(props "")
  if(A_LABELS)
    set(props PROPERTIES LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST ${props})
endfunction()
