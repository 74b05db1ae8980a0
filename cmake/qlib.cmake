# Shared build settings and helpers for the subsystem folders.

add_compile_options(-Wall -Wextra -ffp-contract=off)
# The build is warning-free with g++ 12 (Debian 12); ./test keeps it so. Other compilers
# warn differently, so it stays an option.
if(QLIB_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Werror)
endif()
# Narrow literals are CP932 bytes, as the engine's stored data. Clang only knows
# UTF-8 as execution character set: it serves the fuzz builds, whose parsers take
# bytes, and its Japanese literals stay UTF-8 there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fexec-charset=CP932>)
else()
  message(WARNING "${CMAKE_CXX_COMPILER_ID}: string literals stay UTF-8; use g++ for the player")
endif()

if(QLIB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The thread sanitizer cannot share a process with the address sanitizer. It sees
# only instrumented code: the picture scaler then runs its bands on std::thread in
# place of OpenMP, whose runtime it does not see (image/CMakeLists.txt).
if(QLIB_TSAN)
  if(QLIB_SANITIZE OR QLIB_FUZZ)
    message(FATAL_ERROR "QLIB_TSAN builds alone: turn QLIB_SANITIZE and QLIB_FUZZ off (another build folder)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzz builds with clang instrument every library for coverage; programs other than
# the fuzz targets link the coverage runtime without libFuzzer's main.
if(QLIB_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

# qlib_library(NAME DEPENDS lib... [LIBS ...] [SUBDIRS ...])
# Builds lib qlib_NAME from every .cpp of the current folder and of the
# folders named in SUBDIRS. DEPENDS names the subsystem libraries below it: they
# are what the folder's code may include (the layering check reads them).
function(qlib_library name)
  cmake_parse_arguments(Q "" "" "DEPENDS;LIBS;SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub IN LISTS Q_SUBDIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
    list(APPEND srcs ${more})
  endforeach()
  if(srcs)
    add_library(qlib_${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(qlib_${name} INTERFACE)  # a folder that has only headers so far
    set(scope INTERFACE)
  endif()
  target_include_directories(qlib_${name} ${scope} ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS Q_DEPENDS)
    target_link_libraries(qlib_${name} ${scope} qlib_${dep})
  endforeach()
  if(Q_LIBS)
    target_link_libraries(qlib_${name} ${scope} ${Q_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QLIB_LIBRARIES qlib_${name})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(JOIN Q_DEPENDS "," deps)
  set_property(GLOBAL APPEND PROPERTY QLIB_LAYERS "${name}=${folder}:${deps}")
endfunction()

# Adds <folder>/CMakeLists.txt below the current source folder for every subsystem
# folder in QLIB_FOLDERS, then for every folder in QLIB_PROGRAM_FOLDERS. A listed
# folder without a CMakeLists.txt is an error; under tests/ (OPTIONAL) a folder may
# have no tests yet.
function(qlib_add_folders)
  cmake_parse_arguments(Q "OPTIONAL" "" "" ${ARGN})
  foreach(dir IN LISTS QLIB_FOLDERS QLIB_PROGRAM_FOLDERS)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    elseif(NOT Q_OPTIONAL)
      message(FATAL_ERROR "QLIB_FOLDERS lists ${dir}, but ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt does not exist")
    endif()
  endforeach()
endfunction()

# Writes the layers the libraries declared (name=folder:dep,dep, one a line)
# for the layering check.
function(qlib_write_layers path)
  get_property(layers GLOBAL PROPERTY QLIB_LAYERS)
  list(JOIN layers "\n" text)
  file(GENERATE OUTPUT ${path} CONTENT "${text}\n")
endfunction()
