# the model inspection (mass, material, variables, tree, documents, snapshot): logic in the shared library beside the module's core.
target_sources(orvela PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/inspect_tools.cpp
)
