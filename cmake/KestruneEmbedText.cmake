# kestrune_embed_text(<target> <symbol> <file>): compiles the file's bytes into <target> as
# `const std::string_view kestrune::embedded::<symbol>`, unchanged, regenerated when the file
# changes. The one way scripts become part of the program; users declare the symbol `extern`.
set(KESTRUNE_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)

function(kestrune_embed_text target symbol file)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DNAMESPACE=kestrune::embedded
            -DSYMBOL=${symbol} -P ${KESTRUNE_EMBED_TEXT_SCRIPT}
    DEPENDS ${file} ${KESTRUNE_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
