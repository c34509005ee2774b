# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once it has installed the files into
# its staging folder and before it packs them: every staged file, folder and
# link gets the time SOURCE_DATE_EPOCH names, and every mode loses what the
# builder's umask or an earlier step made of it (folders and programs 0755,
# other files 0644), so that two builds of one tree pack the same bytes.
# Without SOURCE_DATE_EPOCH the staged files stay as they are.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(nolt_stage "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${nolt_stage}")
  message(FATAL_ERROR "no staging folder: '${nolt_stage}'")
endif()
execute_process(
  COMMAND chmod -R u=rwX,go=rX "${nolt_stage}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find "${nolt_stage}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}"
          {} +
  COMMAND_ERROR_IS_FATAL ANY)
