target_sources(telmaris_map PRIVATE
  CityMap.cpp
)
