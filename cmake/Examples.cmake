# The example configurations: the committed .dao and comment files, their generator, and the
# copy in the build tree that mirrors the installed share/taons/examples/.

file(GLOB TAONS_EXAMPLE_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/examples/*.dao
  ${CMAKE_SOURCE_DIR}/examples/*.txt)

# Beside the programs in the build tree, as the programs look for them (<exe dir>/examples/).
foreach(example_file ${TAONS_EXAMPLE_FILES})
  get_filename_component(example_name ${example_file} NAME)
  configure_file(${example_file} ${CMAKE_BINARY_DIR}/examples/${example_name} COPYONLY)
endforeach()

# Writes the examples again: build/<dir>/make_examples examples/   (never run by the build;
# the files it makes are committed).
add_executable(make_examples examples/make_examples.cpp examples/ExampleScenes.cpp)
taons_floor_root(make_examples examples)
target_link_libraries(make_examples PRIVATE taons_figures)
