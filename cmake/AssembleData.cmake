# Run as a script: copies the demo data sources into the program folder.
# "config.cfg" and "Actions.cfg" are copied only when missing: the programs
# write the player's settings and key bindings back into them.
file(MAKE_DIRECTORY ${DST})
file(COPY ${SRC}/Data DESTINATION ${DST})
if(NOT EXISTS ${DST}/config.cfg)
  file(COPY ${SRC}/config.cfg DESTINATION ${DST})
endif()
if(NOT EXISTS ${DST}/Actions.cfg)
  file(COPY ${SRC}/Actions.cfg DESTINATION ${DST})
endif()
