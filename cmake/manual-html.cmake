# A manual page as HTML: mandoc's page with the project's stylesheet put
# inside it, so that the page stands alone wherever it is opened.
#   cmake -DMANDOC=FILE -DPAGE=FILE -DSTYLE=FILE -DLANGUAGE=CODE -DHTML=FILE -P manual-html.cmake
execute_process(COMMAND ${MANDOC} -K utf-8 -T html ${PAGE}
  OUTPUT_VARIABLE html RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mandoc could not make HTML of ${PAGE}")
endif()
string(FIND "${html}" "</head>" head_end)
string(FIND "${html}" "<html>" html_start)
if(head_end LESS 0 OR html_start LESS 0)
  message(FATAL_ERROR "mandoc's page of ${PAGE} has no <html> or </head> to put the stylesheet in")
endif()
file(READ ${STYLE} style)
# After mandoc's own, so that its rules give way.
string(REPLACE "</head>" "  <style>\n${style}  </style>\n</head>" html "${html}")
string(REPLACE "<html>" "<html lang=\"${LANGUAGE}\">" html "${html}")
file(WRITE ${HTML} "${html}")
