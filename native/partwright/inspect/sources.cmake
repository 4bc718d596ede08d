# the model inspection (mass, material, variables, tree, documents, snapshot): logic in the shared library beside the module's core.
target_sources(orvela_partwright PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mass_properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/variables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_switch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot.cpp
)
