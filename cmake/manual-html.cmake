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
# inside a name. A command, in a <pre>, stays one line.
string(SUBSTRING "${html}" 0 ${head_end} rest)
string(SUBSTRING "${html}" ${head_end} -1 body)
set(html "${rest}")
while(NOT body STREQUAL "")
  string(FIND "${body}" "<pre>" pre)
  if(pre LESS 0)
    string(LENGTH "${body}" pre)
  endif()
  string(SUBSTRING "${body}" 0 ${pre} text)
  string(REPLACE "\\" "\\<wbr>" text "${text}")
  string(SUBSTRING "${body}" ${pre} -1 body)
  string(FIND "${body}" "</pre>" pre_end)
  if(pre_end LESS 0)
    string(LENGTH "${body}" pre_end)
  else()
    math(EXPR pre_end "${pre_end} + 6")
  endif()
  string(SUBSTRING "${body}" 0 ${pre_end} command)
  string(SUBSTRING "${body}" ${pre_end} -1 body)
  string(APPEND html "${text}${command}")
endwhile()
file(READ ${STYLE} style)
# After mandoc's own, so that its rules give way.
string(REPLACE "</head>" "  <style>\n${style}  </style>\n</head>" html "${html}")
string(REPLACE "<html>" "<html lang=\"${LANGUAGE}\">" html "${html}")
file(WRITE ${HTML} "${html}")
