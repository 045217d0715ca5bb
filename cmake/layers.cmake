# Layers the build enforces. No target sees the source tree as a whole: each gets include
# roots in the build folder (<build>/layers/) that hold, under their root-relative paths,
# only the headers it may include. So "pclib/mol/records.h" and "platform/dos/dos.h"
# keep working where they are allowed, and a wrong include fails with "No such file".
#
#   <target>-own     the folder of the target's own sources (a link to it), private
#   <target>-public  the headers a library shows to whoever links it, one link each
#
# A target sees its own folder and the public roots of the libraries it links (CMake
# carries them along target_link_libraries). A library defined in a program folder shows
# the headers named in its PUBLIC_HEADER property, else every header of its folder; the
# root CMakeLists gives those libraries their roots after the program folders are read,
# so a program folder needs nothing beyond pc_add_program and target_link_libraries.
set(PC_LAYERS ${CMAKE_BINARY_DIR}/layers)
file(REMOVE_RECURSE ${PC_LAYERS})  # roots of targets gone since the last run go too

# Makes `root` anew with links to the given root-relative paths of the source tree.
function(pc_layer_links root)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(path ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "layers: ${path} does not exist")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
endfunction()

# The target may include the headers of these folders (root-relative, e.g. getmol).
function(pc_own_folders target)
  pc_layer_links(${PC_LAYERS}/${target}-own ${ARGN})
  target_include_directories(${target} PRIVATE ${PC_LAYERS}/${target}-own)
endfunction()

# Whoever links the target may include these headers (root-relative paths).
function(pc_public_headers target)
  pc_layer_links(${PC_LAYERS}/${target}-public ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${PC_LAYERS}/${target}-public)
  else()
    target_include_directories(${target} PUBLIC ${PC_LAYERS}/${target}-public)
  endif()
endfunction()

# The folder of the current CMakeLists, relative to the source root.
function(pc_this_folder out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# Gives every library that the CMakeLists of `folder` defined its own folder and its
# public headers (PUBLIC_HEADER, else every header of the folder).
function(pc_layer_folder_libraries folder)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|OBJECT|INTERFACE)_LIBRARY$")
      continue()
    endif()
    get_target_property(named ${t} PUBLIC_HEADER)
    set(headers)
    if(named)
      foreach(h ${named})
        get_filename_component(h ${h} NAME)
        list(APPEND headers ${folder}/${h})
      endforeach()
    else()
      file(GLOB found RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${folder}/*.h)
      list(APPEND headers ${found})
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      pc_own_folders(${t} ${folder})
    endif()
    pc_public_headers(${t} ${headers})
  endforeach()
endfunction()
