# Runs one scenario in an empty data directory; the trace is kept next to it for a look after
# a failure.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GAME} --headless --script ${SCRIPT} --data-dir ${WORK}/data
                        --trace ${WORK}/trace.jsonl
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenario ${SCRIPT} failed (exit ${rc}); trace: ${WORK}/trace.jsonl")
endif()
