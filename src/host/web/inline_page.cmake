# inline_page.cmake - writes OUTPUT: the page PAGE with its two scripts, PROGRAM and SCRIPT,
# put inside it in place of the tags that load them from beside the page.
file(READ ${PAGE} page)
foreach(part PROGRAM SCRIPT)
    file(READ ${${part}} text)
    # A closing tag inside a script would end it early.
    string(FIND "${text}" "</script" closing)
    if(NOT closing EQUAL -1)
        message(FATAL_ERROR "${${part}} holds a </script tag and cannot be put inside a page")
    endif()
    set(${part}_TEXT "${text}")
endforeach()
string(REPLACE "<script src=\"tavrel.js\"></script>" "<script>\n${PROGRAM_TEXT}\n</script>"
       page "${page}")
string(REPLACE "<script src=\"page.js\"></script>" "<script>\n${SCRIPT_TEXT}\n</script>"
       page "${page}")
file(WRITE ${OUTPUT} "${page}")
