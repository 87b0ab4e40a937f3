# Writes the help2man include file of mornbrake-tool's man page: a COMMANDS
# section with the help of every sub-command (and of theirs), as the tool
# itself prints it with --help, then the hand-written sections of EXTRA.
#
#   cmake -DTOOL=<mornbrake-tool> -DEXTRA=<file.h2m> -DOUTPUT=<file> -P tool_commands_h2m.cmake
#
# The help's items are read as CLI11 lays them out: "  NAME" padded to a
# column, then the description; a name too long for the column puts the
# description on the next line, indented to the column.

cmake_minimum_required(VERSION 3.25)

foreach(var TOOL EXTRA OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "tool_commands_h2m: ${var} is not set")
  endif()
endforeach()

# Roff text: backslashes and hyphens escaped, no line starting as a request.
function(mb_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The help's text as a CMake list of lines. Semicolons and square brackets
# would split or join list elements, so they travel as placeholders.
function(mb_help_lines out text)
  string(REPLACE ";" "@MB_SEMI@" text "${text}")
  string(REPLACE "[" "@MB_OPEN@" text "${text}")
  string(REPLACE "]" "@MB_CLOSE@" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(mb_restore out text)
  string(REPLACE "@MB_SEMI@" ";" text "${text}")
  string(REPLACE "@MB_OPEN@" "[" text "${text}")
  string(REPLACE "@MB_CLOSE@" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One item, "NAME rest" and its description, as a tagged paragraph with the
# name in bold.
function(mb_item out name description)
  string(REGEX MATCH "^[^ ]+" first "${name}")
  string(LENGTH "${first}" first_length)
  string(SUBSTRING "${name}" ${first_length} -1 rest)
  mb_roff(first "${first}")
  mb_roff(rest "${rest}")
  mb_roff(description "${description}")
  set(${out} ".TP\n\\fB${first}\\fR${rest}\n${description}\n" PARENT_SCOPE)
endfunction()

# Writes the help of `mornbrake-tool PATH...` (PATH may be empty: the tool
# itself, whose help help2man formats, so it is only walked) and walks into
# its sub-commands.
function(mb_walk)
  set(path ${ARGN})
  execute_process(COMMAND ${TOOL} ${path} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " shown "${path}")
    message(FATAL_ERROR "'${TOOL} ${shown} --help' failed (${status}): ${errors}")
  endif()
  mb_help_lines(lines "${help}")
  list(LENGTH lines count)

  # The description column, from the help option's own line.
  set(column 30)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(  -h,--help +)[^ ]")
      string(LENGTH "${CMAKE_MATCH_1}" column)
      break()
    endif()
  endforeach()
  string(REPEAT " " ${column} indent)
  math(EXPR name_width "${column} - 1")

  set(page "")
  set(block "")
  set(subcommands)
  set(in_description TRUE)
  set(index 0)
  while(index LESS count)
    list(GET lines ${index} line)
    mb_restore(line "${line}")
    math(EXPR index "${index} + 1")
    set(next "")
    if(index LESS count)
      list(GET lines ${index} next)
      mb_restore(next "${next}")
    endif()
    if(line MATCHES "^ *$")
      continue()
    elseif(line MATCHES "^Usage: (.*)$")
      set(in_description FALSE)
      mb_roff(usage "${CMAKE_MATCH_1}")
      string(APPEND page ".PP\nUsage: \\fB${usage}\\fR\n")
    elseif(in_description)
      mb_roff(text "${line}")
      string(APPEND page "${text}\n")
    elseif(line MATCHES "^([^ ].*):$")
      set(block "${CMAKE_MATCH_1}")
      string(APPEND page ".PP\n\\fI${block}:\\fR\n")
    elseif(line MATCHES "^  [^ ]")
      string(LENGTH "${line}" length)
      if(next MATCHES "^${indent}[^ ]")
        string(STRIP "${line}" name)
        string(STRIP "${next}" description)
        math(EXPR index "${index} + 1")
      elseif(length GREATER column)
        string(SUBSTRING "${line}" ${name_width} 1 gap)
        if(gap STREQUAL " ")
          string(SUBSTRING "${line}" 0 ${column} name)
          string(SUBSTRING "${line}" ${column} -1 description)
          string(STRIP "${name}" name)
          string(STRIP "${description}" description)
        else()
          string(STRIP "${line}" name)
          set(description "")
        endif()
      else()
        string(STRIP "${line}" name)
        set(description "")
      endif()
      mb_item(item "${name}" "${description}")
      string(APPEND page "${item}")
      if(block STREQUAL "Subcommands")
        string(REGEX MATCH "^[^ ]+" subcommand "${name}")
        list(APPEND subcommands ${subcommand})
      endif()
    else()
      string(STRIP "${line}" text)
      mb_roff(text "${text}")
      string(APPEND page ".PP\n${text}\n")
    endif()
  endwhile()

  if(path)
    string(REPLACE ";" " " title "${path}")
    file(APPEND ${OUTPUT} ".SS \"${title}\"\n${page}")
  endif()
  foreach(subcommand IN LISTS subcommands)
    mb_walk(${path} ${subcommand})
  endforeach()
endfunction()

# help2man keeps sections of its own choosing in the order they come here.
file(WRITE ${OUTPUT} "[COMMANDS]\nEvery command prints its own help with \\fB\\-\\-help\\fR.\n")
mb_walk()
file(READ ${EXTRA} extra)
file(APPEND ${OUTPUT} "\n${extra}")
