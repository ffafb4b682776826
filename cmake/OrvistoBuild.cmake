# Project-wide compiler settings and helpers for the targets of every subsystem.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Warnings: a name that hides another one is a finding like any other. The CI trees
# turn warnings into errors; a user's build with another compiler only warns.
option(ORVISTO_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wshadow -Wformat -Werror=format-security)
if(ORVISTO_WERROR)
  add_compile_options(-Werror)
endif()

# Hardening for programs that hold keys: stack canaries, checked libc calls where the
# size is known at compile time (this needs the optimiser, so only in the optimised
# configurations; a level the compiler defines itself is replaced), position-
# independent executables, and a relocation table that is read-only after start-up
# with every symbol bound at load time.
add_compile_options(-fstack-protector-strong
                    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
add_link_options(-Wl,-z,relro,-z,now)

if(ORVISTO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ORVISTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVISTO_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  # Every unit is instrumented for coverage; only the fuzz targets get libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# orvisto_library(NAME SOURCES... [LIBS ...])
# A static library of one subsystem (the folder it is declared in); its headers are
# reached as <subsystem/Unit.h>. The library exports an include root of its own that
# holds only its subsystem (a link to the subsystem's folder), so a unit sees the
# headers of the subsystems its library links and no others.
function(orvisto_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH subsystem ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include-roots/${subsystem})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${subsystem} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# orvisto_test(NAME SOURCES... LIBS ... [GUI] [PRODUCT kelvane|tarnell] [ANSI_CODEPAGE n]
#              [CASE_TIME_LIMIT seconds])
# A GoogleTest executable registered with CTest, linked as the given program
# (Kelvane by default). Its main (compiled into the program) sets up what the tests
# rely on, so the program passes on its own as under ctest: the ANSI code page
# (1252 unless given) and, for GUI tests, a QApplication on the offscreen platform.
# With CASE_TIME_LIMIT each case has that many seconds: one still running then is
# named and ends the program with a failure (tests/support/CaseTimeLimit.cpp).
function(orvisto_test name)
  cmake_parse_arguments(ARG "GUI" "PRODUCT;ANSI_CODEPAGE;CASE_TIME_LIMIT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PRODUCT)
    set(ARG_PRODUCT kelvane)
  endif()
  if(NOT ARG_ANSI_CODEPAGE)
    set(ARG_ANSI_CODEPAGE 1252)
  endif()
  if(ARG_GUI)
    set(main ${PROJECT_SOURCE_DIR}/tests/support/GuiTestMain.cpp)
  else()
    set(main ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${main})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ORVISTO_TEST_ANSI_CODEPAGE=${ARG_ANSI_CODEPAGE})
  if(ARG_CASE_TIME_LIMIT)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/CaseTimeLimit.cpp)
    target_compile_definitions(${name} PRIVATE ORVISTO_TEST_CASE_TIME_LIMIT_S=${ARG_CASE_TIME_LIMIT})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_PRODUCT}_product)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support_gui GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gtest)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "ORVISTO_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORVISTO_BINARY_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    TIMEOUT 600)
endfunction()

# orvisto_fuzzer(NAME SOURCES... LIBS ...)
# A fuzz target (a unit that defines LLVMFuzzerTestOneInput) with its committed seed
# corpus in fuzz/corpus/NAME. In the fuzz build (clang) it becomes a libFuzzer
# program; in the test build it is linked with a replay driver. Both builds register
# a test that runs the target over every file of the corpus.
function(orvisto_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(ORVISTO_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} kelvane_product)
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    add_test(NAME fuzz_${name}_corpus COMMAND fuzz_${name} -runs=0 ${corpus})
  elseif(ORVISTO_TESTS)
    add_executable(replay_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS} kelvane_product)
    target_include_directories(replay_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    add_test(NAME replay_${name} COMMAND replay_${name} ${corpus})
  endif()
endfunction()
