# Sanitizers apply to every target of a build directory, so that the
# libraries the tests link are instrumented as well.
if(KORVANEL_SANITIZE)
  set(_san "-fsanitize=${KORVANEL_SANITIZE}" -fno-omit-frame-pointer)
  if(KORVANEL_SANITIZE MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
