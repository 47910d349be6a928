# Helpers shared by every CMakeLists of the project.

# Warnings for our own code (third-party headers come in as SYSTEM includes); errors with
# TOVIO_WERROR, which scripts/test turns on. It is off by default so that a newer compiler's
# new warning does not stop someone building a release.
function(tovio_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                           -Wno-missing-field-initializers)
  if(TOVIO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tovio_module(NAME [DEPS ...]): a static library from every .cpp of the current folder.
# Folders are owned by one module each, so new files need no edit here.
function(tovio_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # Nothing compiled yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tovio_warnings(${name})
endfunction()

# tovio_test(NAME [GUI] [SOURCES ...] [DEPS ...]): one GoogleTest binary, one CTest entry.
# Without SOURCES it takes every *_test.cpp of the current folder.
function(tovio_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE tovio_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE tovio_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  tovio_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TOVIO_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TOVIO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# tovio_bench(NAME [GUI | CORE] SOURCES ... DEPS ...): one Google Benchmark binary (not run by
# CTest). GUI gives it the shared main of painted pages (offscreen, dark theme), CORE the one with
# a bare event loop; without either the sources bring their own main.
function(tovio_bench name)
  cmake_parse_arguments(ARG "GUI;CORE" "" "SOURCES;DEPS" ${ARGN})
  set(main)
  if(ARG_GUI)
    set(main ${PROJECT_SOURCE_DIR}/bench/support/gui_main.cpp)
    list(APPEND ARG_DEPS tovio_ui Qt6::Widgets)
  elseif(ARG_CORE)
    set(main ${PROJECT_SOURCE_DIR}/bench/support/core_main.cpp)
    list(APPEND ARG_DEPS Qt6::Core)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${main})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
  tovio_warnings(${name})
endfunction()
