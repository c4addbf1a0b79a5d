# Reference search and object sets.
list(APPEND KEL_CORE_SOURCES
  src/ZNRefWalk.mm
  src/ZNRefSearch.mm
  src/ZNRefSets.cc
)
