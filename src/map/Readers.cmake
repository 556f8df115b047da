target_sources(telmaris_map PRIVATE
)
