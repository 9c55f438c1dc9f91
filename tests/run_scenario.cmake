# Runs one scenario in an empty data directory; the trace is kept next to it for a look after
# a failure.
#
# A scenario that needs other build settings names them in lines of its own,
# "# build-setting KEY VALUE" (a comment to the runner): it then plays a copy of the game's data
# (DATA) whose build.json has those settings.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(game_data)
file(STRINGS ${SCRIPT} build_settings REGEX "^# build-setting ")
if(build_settings)
  file(COPY ${DATA}/ DESTINATION ${WORK}/game)
  file(READ ${WORK}/game/build.json build)
  foreach(line IN LISTS build_settings)
    if(NOT line MATCHES "^# build-setting ([A-Za-z0-9_]+) ([^ ]+)$")
      message(FATAL_ERROR "${SCRIPT}: expected \"# build-setting KEY VALUE\", found \"${line}\"")
    endif()
    string(JSON build SET "${build}" settings ${CMAKE_MATCH_1} "\"${CMAKE_MATCH_2}\"")
  endforeach()
  file(WRITE ${WORK}/game/build.json "${build}")
  set(game_data --game-data ${WORK}/game)
endif()
execute_process(COMMAND ${GAME} --headless --script ${SCRIPT} --data-dir ${WORK}/data
                        --trace ${WORK}/trace.jsonl ${game_data}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenario ${SCRIPT} failed (exit ${rc}); trace: ${WORK}/trace.jsonl")
endif()
