# What `cmake --install` puts under the prefix, and what debian/ packages under /usr:
#   bin/kbexplain                                        the program; its attribute file bd.ini belongs beside it
#   share/applications/io.github.kbexplain.Kbexplain.desktop
#   share/icons/hicolor/{32x32,48x48,scalable}/apps/io.github.kbexplain.Kbexplain.{png,svg}
#   share/metainfo/io.github.kbexplain.Kbexplain.metainfo.xml   for software centres
#   share/man/man1/kbexplain.1.gz
#   share/doc/kbexplain/copyright, changelog.gz          the licence and the history, as Debian policy wants them
#   share/doc/kbexplain/user-guide.md, robustness.md, images/
#   share/doc/kbexplain/examples/bd.txt, bd.ini          the sample knowledge base
# Every destination is relative, so `cmake --install build --prefix ~/.local` needs no root.
include(GNUInstallDirs)

# The program is installed stripped, as a package ships it, without asking for --strip. The Debian build leaves the
# stripping to dh_strip, which keeps the symbols in a package of their own.
option(KBEXPLAIN_INSTALL_STRIP "Strip the program as cmake --install installs it" ON)
if(KBEXPLAIN_INSTALL_STRIP)
    install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()

set(KBEXPLAIN_APP_ID io.github.kbexplain.Kbexplain)

# No bd.ini goes into bin/: a reinstall would overwrite the user's own.
install(TARGETS kbexplain RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES examples/bd.txt examples/bd.ini DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES data/${KBEXPLAIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES debian/copyright docs/user-guide.md docs/robustness.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/images/search-needles.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/images)

# Debian wants the manual page and the changelog compressed at the highest level and without a time stamp (-n), so
# that two builds of one source give the same package.
find_program(KBEXPLAIN_GZIP gzip REQUIRED)
set(kbexplain_compressed)
foreach(source data/kbexplain.1 debian/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND sh -c "\"$0\" -9nc <\"$1\" >\"$2.new\" && mv -f \"$2.new\" \"$2\""
                ${KBEXPLAIN_GZIP} ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing ${source}"
        VERBATIM)
    list(APPEND kbexplain_compressed ${compressed})
endforeach()
add_custom_target(kbexplain_compressed_docs ALL DEPENDS ${kbexplain_compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kbexplain.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The desktop entry is written at install time, when the prefix is known: its Exec and TryExec name the
# installed program by its full path, since ~/.local/bin is not on the PATH of every desktop session.
install(CODE "
    set(kbexplain_entry_source [[${CMAKE_CURRENT_SOURCE_DIR}/data/${KBEXPLAIN_APP_ID}.desktop]])
    set(kbexplain_bindir [[${CMAKE_INSTALL_BINDIR}]])
    set(kbexplain_applicationsdir [[${CMAKE_INSTALL_DATADIR}/applications]])
")
install(CODE [==[
    set(prefix "${CMAKE_INSTALL_PREFIX}")
    if(NOT IS_ABSOLUTE "${prefix}")
        get_filename_component(prefix "${prefix}" ABSOLUTE BASE_DIR "$ENV{PWD}")
    endif()
    set(program "${kbexplain_bindir}/kbexplain")
    if(NOT IS_ABSOLUTE "${program}")
        set(program "${prefix}/${program}")
    endif()
    if(program MATCHES "[\n\r\t]")
        message(FATAL_ERROR "The program's path \"${program}\" holds a line break or a tab: a desktop entry cannot name it.")
    endif()

    # Exec is a command line: a path with characters outside this safe set is quoted, and inside the quotes
    # \ " ` $ take a backslash. A literal % is written %%. As for every string value, a backslash is doubled.
    set(exec "${program}")
    if(exec MATCHES "[^-A-Za-z0-9_./+,:@]")
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
        set(exec "\"${exec}\"")
    endif()
    string(REPLACE "%" "%%" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\\" "\\\\" tryexec "${program}")

    file(READ "${kbexplain_entry_source}" entry)
    foreach(key Exec TryExec)
        string(FIND "${entry}" "\n${key}=kbexplain\n" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${kbexplain_entry_source} has no line ${key}=kbexplain to fill in.")
        endif()
    endforeach()
    string(REPLACE "\nTryExec=kbexplain\n" "\nTryExec=${tryexec}\n" entry "${entry}")
    string(REPLACE "\nExec=kbexplain\n" "\nExec=${exec}\n" entry "${entry}")

    set(applications "${kbexplain_applicationsdir}")
    if(NOT IS_ABSOLUTE "${applications}")
        set(applications "${prefix}/${applications}")
    endif()
    # Written beside its place, so that installs from one build tree into several prefixes cannot mix up entries.
    get_filename_component(name "${kbexplain_entry_source}" NAME)
    set(generated "$ENV{DESTDIR}${applications}/.${name}.new")
    file(WRITE "${generated}" "${entry}")
    file(INSTALL DESTINATION "${applications}" TYPE FILE RENAME "${name}" FILES "${generated}")
    file(REMOVE "${generated}")
]==])
