# the sketch and feature editing: logic in the shared library beside the module's core.
target_sources(orvela PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/editing_tools.cpp
)
