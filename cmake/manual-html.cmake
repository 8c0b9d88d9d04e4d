# A manual page as HTML for the Windows zip: mandoc's page of the text for
# a Windows user (the page's register "windows" set to 1), with the
# project's stylesheet put inside it, so that the page stands alone
# wherever it is opened.
#   cmake -DMANDOC=FILE -DPAGE=FILE -DSTYLE=FILE -DLANGUAGE=CODE -DHTML=FILE -P manual-html.cmake
file(READ ${PAGE} page)
file(WRITE ${HTML}.1 ".nr windows 1\n${page}")
execute_process(COMMAND ${MANDOC} -K utf-8 -T html ${HTML}.1
  OUTPUT_VARIABLE html RESULT_VARIABLE failed)
file(REMOVE ${HTML}.1)
if(failed)
  message(FATAL_ERROR "mandoc could not make HTML of ${PAGE}")
endif()
string(FIND "${html}" "</head>" head_end)
string(FIND "${html}" "<html>" html_start)
if(head_end LESS 0 OR html_start LESS 0)
  message(FATAL_ERROR "mandoc's page of ${PAGE} has no <html> or </head> to put the stylesheet in")
endif()
# A narrow window breaks a Windows path in the text after a backslash, not
# inside a name, nor a word such as UTF-16 or Set-Content after its hyphen.
# A command, in a <pre>, stays one line.

# `text` with the function `change` run on each part of it that is not
# between `open` and `close`.
function(outside result text open close change)
  string(LENGTH "${close}" close_length)
  set(done "")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "${open}" from)
    if(from LESS 0)
      string(LENGTH "${text}" from)
    endif()
    string(SUBSTRING "${text}" 0 ${from} part)
    cmake_language(CALL ${change} part "${part}")
    string(SUBSTRING "${text}" ${from} -1 text)
    string(FIND "${text}" "${close}" to)
    if(to LESS 0)
      string(LENGTH "${text}" to)
    else()
      math(EXPR to "${to} + ${close_length}")
    endif()
    string(SUBSTRING "${text}" 0 ${to} kept)
    string(SUBSTRING "${text}" ${to} -1 text)
    string(APPEND done "${part}${kept}")
  endwhile()
  set(${result} "${done}" PARENT_SCOPE)
endfunction()

function(hyphenated_words_whole result words)
  string(REGEX REPLACE "(([A-Za-z0-9]|&#x[0-9A-F]+;)+(-([A-Za-z0-9]|&#x[0-9A-F]+;)+)+)"
    "<span class=\"nw\">\\1</span>" words "${words}")
  set(${result} "${words}" PARENT_SCOPE)
endfunction()

# Words are what stands between the tags.
function(for_narrow_windows result text)
  outside(text "${text}" "<" ">" hyphenated_words_whole)
  string(REPLACE "\\" "\\<wbr>" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

string(SUBSTRING "${html}" 0 ${head_end} head)
string(SUBSTRING "${html}" ${head_end} -1 body)
outside(body "${body}" "<pre>" "</pre>" for_narrow_windows)
set(html "${head}${body}")
file(READ ${STYLE} style)
# After mandoc's own, so that its rules give way.
string(REPLACE "</head>" "  <style>\n${style}  </style>\n</head>" html "${html}")
string(REPLACE "<html>" "<html lang=\"${LANGUAGE}\">" html "${html}")
# A title of its own, not mandoc's "VALIARV(1)" of both pages, so that two
# tabs or windows tell which is which: the page's name line, in its language.
if(NOT page MATCHES "\nvaliarv \\\\- ([^\n]*)\n")
  message(FATAL_ERROR "${PAGE} has no name line \"valiarv \\- ...\"")
endif()
string(REGEX REPLACE "<title>[^<]*</title>" "<title>valiarv &#x2014; ${CMAKE_MATCH_1}</title>"
  html "${html}")
file(WRITE ${HTML} "${html}")
