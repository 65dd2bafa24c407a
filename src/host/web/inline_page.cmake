# inline_page.cmake - writes OUTPUT: the page PAGE with its scripts put inside it in place of
# the tags that load them from beside the page: tavrel.js from PROGRAM, the others from the
# folder SCRIPTS.
file(READ ${PAGE} page)
string(REGEX MATCHALL "<script src=\"[^\"]+\"></script>" tags "${page}")
foreach(tag ${tags})
    string(REGEX REPLACE "<script src=\"([^\"]+)\"></script>" "\\1" name "${tag}")
    if(name STREQUAL "tavrel.js")
        set(path ${PROGRAM})
    else()
        set(path ${SCRIPTS}/${name})
    endif()
    file(READ ${path} text)
    # A closing tag inside a script would end it early.
    string(FIND "${text}" "</script" closing)
    if(NOT closing EQUAL -1)
        message(FATAL_ERROR "${path} holds a </script tag and cannot be put inside a page")
    endif()
    string(REPLACE "${tag}" "<script>\n${text}\n</script>" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
